// Readers open and search while a writer adds, merges and commits: each sees a whole commit.
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ScratchFolder.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/Term.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;

std::u16string number(int32_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// Checks one opened index: documents 0..maxDoc-1 in order, the shared term in every one of
// them, the last stored document where it belongs. Returns a description of the first
// inconsistency, or "".
std::string checkWholeCommit(IndexReader* reader) {
    const int32_t maxDoc = reader->maxDoc();
    if (reader->numDocs() != maxDoc) {
        return "deleted documents in an index nobody deleted from";
    }
    Term all(u"body", u"all");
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
            break;
        }
        ++expected;
    }
    docs->close();
    releaseRef(docs);
    if (problem.empty() && expected != maxDoc) {
        problem = "postings end at " + std::to_string(expected);
    }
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
    test::ScratchFolder folder;
    store::Directory* directory = store::FSDirectory::getDirectory(folder.widePath(), true);
    analysis::WhitespaceAnalyzer analyzer;
    IndexWriter* writer = new IndexWriter(directory, &analyzer, true);
    writer->setMaxBufferedDocs(4);
    writer->setMergeFactor(3);
    constexpr int32_t DocCount = 240;
    std::atomic<bool> done{false};
    std::vector<std::string> problems(4);
    std::vector<int32_t> opened(4, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            int32_t lastSeen = 0;
            // The reader of the round before stays open across the writer's next commits and
            // is searched again: its files may be gone from the folder by then.
            IndexReader* previous = nullptr;
            while (problems[t].empty()) {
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
    done.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ("", problems[t]) << "reader thread " << t;
        EXPECT_GT(opened[t], 0);
    }
    directory->close();
    releaseRef(directory);
}

}  // namespace
}  // namespace index
}  // namespace vornix
