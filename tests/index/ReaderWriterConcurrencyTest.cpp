// Readers open and search while a writer adds, merges and commits: each sees a whole commit.
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ExpectError.h"
#include "support/ScratchFolder.h"
#include "support/TestText.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/Term.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using testsupport::number;

// Checks one opened index: documents 0..maxDoc-1 in order, the shared term in every one of
// them, the last stored document where it belongs. Returns a description of the first
// inconsistency, or "".
std::string checkWholeCommit(IndexReader* reader) {
    const int32_t maxDoc = reader->maxDoc();
    // The writers whose commits are checked here only add documents, so any difference between the
    // two counts means that the reader opened something other than a whole commit.
    if (reader->numDocs() != maxDoc) {
        return "deleted documents in an index nobody deleted from";
    }
    Term all(u"body", u"all");
    // The frequency comes from the term's entry and is compared before the postings are walked, so
    // a dictionary and a document count from different commits are told apart from broken
    // postings.
    if (reader->docFreq(&all) != maxDoc) {
        return "docFreq " + std::to_string(reader->docFreq(&all)) + " for " +
               std::to_string(maxDoc) + " documents";
    }
    TermDocs* docs = reader->termDocs(&all);
    int32_t expected = 0;
    std::string problem;
    while (docs->next()) {
        if (docs->doc() != expected) {
            problem = "posting " + std::to_string(docs->doc()) + " where " +
                      std::to_string(expected) + " belongs";
            // Leaves the loop rather than the function, so that the enumeration is still closed
            // and released below.
            break;
        }
        ++expected;
    }
    docs->close();
    releaseRef(docs);
    // Catches postings that are in order but stop early: with 8 documents and postings 0 to 5,
    // expected ends at 6 and the message says so.
    if (problem.empty() && expected != maxDoc) {
        problem = "postings end at " + std::to_string(expected);
    }
    // An index opened before the writer's first documents are committed is empty and valid;
    // without the test for zero, document -1 would be requested.
    if (problem.empty() && maxDoc > 0) {
        std::unique_ptr<Document> last(reader->document(maxDoc - 1));
        if (last == nullptr || last->get(u"id") == nullptr ||
            std::u16string(last->get(u"id")) != number(maxDoc - 1)) {
            problem = "last stored document is not the last added";
        }
    }
    return problem;
}

TEST(ReaderWriterConcurrency, EveryOpenedReaderSeesOneWholeCommit) {
    testsupport::ScratchFolder folder;
    store::Directory* directory = store::FSDirectory::getDirectory(folder.widePath(), true);
    analysis::WhitespaceAnalyzer analyzer;
    IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
    // Low limits make the writer flush and merge often within the 240 documents, so the readers
    // meet many commits and files that come and go.
    writer->setMaxBufferedDocs(4);
    writer->setMergeFactor(3);
    constexpr int32_t DocCount = 240;
    std::atomic<bool> done{false};
    // Each thread writes only the elements at its own index, and the main thread reads them after
    // the joins, so no lock is needed. The vectors must keep their size while the threads run.
    std::vector<std::string> problems(4);
    std::vector<int32_t> opened(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        // The loop variable is captured by value, since it changes while the thread runs.
        // Everything else is captured by reference and outlives the threads because they are
        // joined in this function.
        readers.emplace_back([&, t] {
            int32_t lastSeen = 0;
            // The reader of the round before stays open across the writer's next commits and
            // is searched again: its files may be gone from the folder by then.
            IndexReader* previous = nullptr;
            while (problems[t].empty()) {
                // The flag must be read before the open. If it is already true, the writer had
                // closed by then and this open has to show all 240 documents; read afterwards, it
                // could turn true in between and blame a reader that was rightly opened earlier.
                const bool last = done.load();
                try {
                    IndexReader* reader = IndexReader::open(directory);
                    const int32_t maxDoc = reader->maxDoc();
                    problems[t] = checkWholeCommit(reader);
                    if (problems[t].empty() && maxDoc < lastSeen) {
                        problems[t] = "went back from " + std::to_string(lastSeen) + " to " +
                                      std::to_string(maxDoc) + " documents";
                    }
                    if (problems[t].empty() && previous != nullptr) {
                        problems[t] = checkWholeCommit(previous);
                    }
                    lastSeen = maxDoc;
                    if (previous != nullptr) {
                        previous->close();
                        releaseRef(previous);
                    }
                    // Ownership passes to previous, which is closed in the next round or after the
                    // loop.
                    previous = reader;
                    ++opened[t];
                } catch (const KavrelError& e) {
                    problems[t] = std::string("error ") + std::to_string(e.number()) + ": " +
                                  e.narrowMessage();
                }
                if (last) {
                    if (problems[t].empty() && lastSeen != DocCount) {
                        problems[t] = "the final commit shows " + std::to_string(lastSeen);
                    }
                    break;
                }
            }
            if (previous != nullptr) {
                previous->close();
                releaseRef(previous);
            }
        });
    }
    for (int32_t n = 0; n < DocCount; ++n) {
        Document doc;
        doc.add(new Field(u"id", number(n).c_str(), Field::StoreYes | Field::IndexUntokenized));
        doc.add(new Field(u"body", u"all", Field::StoreNo | Field::IndexTokenized));
        writer->addDocument(&doc);
    }
    writer->close();
    releaseRef(writer);
    // Set only after the writer has closed, because a reader that sees it takes the final commit
    // to be in place.
    done.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ("", problems[t]) << "reader thread " << t;
        // A thread that opened nothing would also have no problem to report, so the count shows
        // that checks were really made.
        EXPECT_GT(opened[t], 0);
    }
    directory->close();
    releaseRef(directory);
}

// The ids go on from the given number, which keeps id and document number equal when a second
// writer adds to the index: 0 to 4 first, then 5 to 7.
void addNumbered(IndexWriter* writer, int32_t from, int32_t count) {
    for (int32_t n = from; n < from + count; ++n) {
        Document doc;
        doc.add(new Field(u"id", number(n).c_str(), Field::StoreYes | Field::IndexUntokenized));
        doc.add(new Field(u"body", u"all", Field::StoreNo | Field::IndexTokenized));
        writer->addDocument(&doc);
    }
}

TEST(ReaderWriterConcurrency, WriterAndDeletingReaderExcludeEachOther) {
    store::RAMDirectory directory;
    analysis::WhitespaceAnalyzer analyzer;
    IndexWriter* writer = new IndexWriter(&directory, &analyzer, true);
    addNumbered(writer, 0, 5);
    writer->close();
    releaseRef(writer);

    IndexReader* reader = IndexReader::open(&directory);
    const int64_t version = reader->getVersion();
    EXPECT_TRUE(reader->isCurrent());
    // Opened with false to add to the existing index, and after the reader, so that the reader
    // holds the older commit when this writer closes.
    writer = new IndexWriter(&directory, &analyzer, false);
    // The open writer holds "write.lock": the reader's first deletion times out.
    VORNIX_EXPECT_ERROR(reader->deleteDocument(1), ErrorIo, "Lock obtain timed out");
    // A deletion refused for want of the lock must leave no mark in the reader's own view.
    EXPECT_FALSE(reader->isDeleted(1));
    addNumbered(writer, 5, 3);
    writer->close();
    releaseRef(writer);
    // The writer committed: the reader keeps its version and knows it is behind.
    EXPECT_EQ(version, reader->getVersion());
    EXPECT_FALSE(reader->isCurrent());
    // The writer has closed, so the lock no longer stands in the way; the refusal now comes from
    // the reader's outdated version, which the different message shows.
    VORNIX_EXPECT_ERROR(reader->deleteDocument(1), ErrorIo,
                        "IndexReader out of date and no longer valid for delete, undelete, or "
                        "setNorm operations");
    EXPECT_EQ(5, reader->maxDoc());
    reader->close();
    releaseRef(reader);

    // A current reader deletes; a writer opened meanwhile cannot get the lock.
    reader = IndexReader::open(&directory);
    EXPECT_EQ(8, reader->maxDoc());
    // Document 6 came from the second writer, so only the reopened reader can delete it. The lock
    // taken here is kept until the close, which is what blocks the writer below.
    reader->deleteDocument(6);
    IndexWriter* blocked = nullptr;
    VORNIX_EXPECT_ERROR(blocked = new IndexWriter(&directory, &analyzer, false), ErrorIo,
                        "Lock obtain timed out");
    // When the constructor throws, the assignment does not take place, so the pointer keeps its
    // null and there is no writer to release.
    EXPECT_EQ(nullptr, blocked);
    reader->close();
    releaseRef(reader);
    // A new reader is opened to show that the close committed the deletion: 7 of the 8 documents
    // remain.
    reader = IndexReader::open(&directory);
    EXPECT_TRUE(reader->isDeleted(6));
    EXPECT_EQ(7, reader->numDocs());
    reader->close();
    releaseRef(reader);
}

}  // namespace
}  // namespace index
}  // namespace vornix
