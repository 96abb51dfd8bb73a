// The merger: renumbering around deletions, dropped terms, skip data, fields, vectors, packing.
#include "vornix/index/SegmentMerger.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/FaultyDirectory.h"
#include "support/FileBytes.h"
#include "support/IndexBuilder.h"
#include "support/TestSeed.h"
#include "support/TestText.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/index/TermFreqVector.h"
#include "vornix/index/TermInfo.h"
#include "vornix/index/TermInfosReader.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using testsupport::DocPlan;
using testsupport::u16;

// The value is stored and also indexed as one whole term, so a document can be recognized after a
// merge both by its stored id and through the postings.
constexpr int32_t Keyword = Field::StoreYes | Field::IndexUntokenized;
// The text is split into terms but not stored, so what the tests learn about it comes from the
// postings and, where asked for, the term vectors.
constexpr int32_t Text = Field::StoreNo | Field::IndexTokenized;

// A test calls build first, which fills directory and infos. It then opens inputs with segment and
// hands them to merge, which returns a reader on the result that the test must close and release.
class MergerFixture : public ::testing::Test {
  protected:
    // Builds one segment per entry of sizes from docs and opens a reader on each.
    void build(const std::vector<DocPlan>& docs, const std::vector<int32_t>& sizes) {
        // The false asks for plain files rather than compound ones, and the test that shortens a
        // .tis file depends on that.
        testsupport::buildIndex(&directory, docs, sizes, false);
        // This loads just the catalogue, in the order of sizes. Readers are opened later, one at a
        // time, by segment.
        infos.read(&directory);
    }
    // The tests pass the new reader on to a merger and do not release it themselves.
    SegmentReader* segment(int32_t i) { return new SegmentReader(infos.info(i)); }

    // Merges the given readers into segment "_m" and opens it.
    SegmentReader* merge(std::vector<IndexReader*> inputs, int32_t* count,
                         std::vector<std::u16string>* packed = nullptr) {
        SegmentMerger* merger = new SegmentMerger(&directory, u"_m", 128, packed != nullptr);
        for (IndexReader* input : inputs) {
            merger->add(input);
        }
        *count = merger->merge();
        // The inputs may be closed only after merge, which reads from them. Packing needs nothing
        // but the files already written, so it can follow.
        merger->closeReaders();
        if (packed != nullptr) {
            merger->createCompoundFile(u"_m.cfs", *packed);
        }
        releaseRef(merger);
        // The fixture keeps the info because the returned reader is opened on it and goes on being
        // used after this method ends.
        merged.reset(new SegmentInfo(u"_m", *count, &directory));
        return new SegmentReader(merged.get());
    }

    // Members are destroyed in reverse order, so directory, declared first, outlives infos and
    // merged, whose entries point to it.
    store::RAMDirectory directory;
    SegmentInfos infos;
    // SegmentInfo is reference counted, so the deleter drops one reference instead of calling
    // delete.
    std::unique_ptr<SegmentInfo, void (*)(SegmentInfo*)> merged{
        nullptr, [](SegmentInfo* info) { releaseRef(info); }};
};

// Collects the numbers of the documents holding one term, in the order the cursor gives them. The
// caller of termDocs owns the cursor, so it is closed and released here.
std::vector<int32_t> docsOf(IndexReader* reader, const TCHAR* field, const TCHAR* text) {
    Term term(field, text);
    TermDocs* docs = reader->termDocs(&term);
    std::vector<int32_t> result;
    while (docs->next()) {
        result.push_back(docs->doc());
    }
    docs->close();
    releaseRef(docs);
    return result;
}

TEST_F(MergerFixture, DropsDeletedDocumentsAndRenumbersTheRest) {
    std::vector<DocPlan> docs;
    for (int32_t d = 0; d < 7; ++d) {
        // Document 1 is the sole one with the term gone, so deleting it must remove that term from
        // the merged dictionary.
        docs.push_back({{u"id", u16("d" + std::to_string(d)), Keyword},
                        {u"body", d == 1 ? u"all gone" : u"all", Text}});
    }
    // The first segment holds d0 to d2, the second d3 to d6.
    build(docs, {3, 4});
    SegmentReader* first = segment(0);
    // The deletion is made on the very reader that goes to the merger, so the merge has to learn
    // of it from that reader.
    first->deleteDocument(1);
    int32_t count = 0;
    SegmentReader* reader = merge({first, segment(1)}, &count);
    EXPECT_EQ(6, count);
    EXPECT_EQ(6, reader->maxDoc());
    EXPECT_FALSE(reader->hasDeletions());
    const std::u16string expectedIds[] = {u"d0", u"d2", u"d3", u"d4", u"d5", u"d6"};
    for (int32_t n = 0; n < 6; ++n) {
        std::unique_ptr<Document> doc(reader->document(n));
        ASSERT_NE(nullptr, doc);
        EXPECT_EQ(expectedIds[n], std::u16string(doc->get(u"id")));
    }
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5}), docsOf(reader, u"body", u"all"));
    // d3 was document 0 of the second segment. Two documents of the first survive, so its new
    // number is 2 + 0 = 2.
    EXPECT_EQ((std::vector<int32_t>{2}), docsOf(reader, u"id", u"d3"));
    // The term of the deleted document only is gone from the dictionary.
    Term gone(u"body", u"gone");
    EXPECT_EQ(0, reader->docFreq(&gone));
    // A cursor opened at a missing term stands on the next one in order. Nothing follows gone in
    // body, so that is the first term of id.
    TermEnum* terms = reader->terms(&gone);
    ASSERT_NE(nullptr, terms->term(false));
    EXPECT_EQ(u"id", std::u16string(terms->term(false)->field()));
    terms->close();
    releaseRef(terms);
    // One norm byte per surviving document, for each normed field.
    FieldInfos fieldInfos(&directory, u"_m.fnm");
    // Norm files are named by field number, not by field name, so the number is looked up in the
    // merged field list first.
    for (const TCHAR* field : {u"id", u"body"}) {
        const int32_t number = fieldInfos.numberOf(field);
        ASSERT_GE(number, 0);
        EXPECT_EQ(6, directory.fileLength(u"_m.f" + u16(std::to_string(number))));
    }
    reader->close();
    releaseRef(reader);
}

// A dictionary that fails at its first term or its last: walking the terms of both
// segments and merging them end in error 1, with every cursor freed (the sanitizer build
// reports any that is lost while out of its queue).
TEST_F(MergerFixture, DictionaryFailingMidwayEndsTheWalkAndTheMergeWithError1) {
    std::vector<DocPlan> docs;
    for (int32_t d = 0; d < 7; ++d) {
        docs.push_back({{u"id", u16("d" + std::to_string(d)), Keyword},
                        {u"body", d % 2 == 0 ? u"even all" : u"odd all", Text}});
    }
    build(docs, {3, 4});
    // Just the second segment is damaged, so the walk and the merge both start with one good and
    // one bad dictionary.
    const std::u16string tis = infos.info(1)->name + u".tis";
    store::IndexInput* input = directory.open(tis);
    // The undamaged bytes are kept in memory, so the second round cuts the original and not the
    // copy already shortened.
    std::vector<uint8_t> whole(static_cast<size_t>(input->length()));
    input->readBytes(whole.data(), static_cast<int32_t>(whole.size()));
    input->close();
    releaseRef(input);

    // Runs a step that has to throw. A step that returns normally is recorded as a failure, and so
    // is an error with another number.
    auto expectError1 = [](const std::function<void()>& step) {
        try {
            step();
            ADD_FAILURE() << "the damaged dictionary went unnoticed";
        } catch (const KavrelError& e) {
            EXPECT_EQ(ErrorIo, e.number()) << e.narrowMessage();
        }
    };
    for (size_t length : {whole.size() - 1, static_cast<size_t>(22)}) {
        SCOPED_TRACE(length);
        store::IndexOutput* output = directory.createOutput(tis);
        output->writeBytes(whole.data(), static_cast<int32_t>(length));
        output->close();
        releaseRef(output);

        // Opening stands outside expectError1: it must succeed on the damaged file, and the error
        // is due later, while the terms are walked.
        IndexReader* both = IndexReader::open(&directory);
        expectError1([both] {
            TermEnum* terms = both->terms();
            try {
                while (terms->next()) {
                }
            } catch (...) {
                // The cursor must be freed on the failing path too, and the error then passed on
                // for expectError1 to see.
                terms->close();
                releaseRef(terms);
                throw;
            }
            terms->close();
            releaseRef(terms);
        });
        both->close();
        releaseRef(both);

        // The merger is created outside the lambda so that it can still close its readers and be
        // released after merge has thrown.
        SegmentMerger* merger = new SegmentMerger(&directory, u"_m", 128, false);
        merger->add(segment(0));
        merger->add(segment(1));
        expectError1([merger] { merger->merge(); });
        merger->closeReaders();
        releaseRef(merger);
    }
}

TEST_F(MergerFixture, WritesSkipDataForSixteenDocumentsAndNoneForFifteen) {
    std::vector<DocPlan> docs;
    for (int32_t d = 0; d < 16; ++d) {
        // Documents 0 to 14 hold both terms and document 15 just sixteen, which gives document
        // frequencies of 15 and 16.
        docs.push_back({{u"body", d < 15 ? u"both sixteen" : u"sixteen", Text}});
    }
    // With eight documents in each input, neither segment has a term in sixteen documents. The
    // skip data must therefore come from the merge and cannot be copied.
    build(docs, {8, 8});
    int32_t count = 0;
    SegmentReader* reader = merge({segment(0), segment(1)}, &count);
    // The test needs the files and not the reader, and looks at the dictionary entries directly
    // from here on.
    reader->close();
    releaseRef(reader);
    ASSERT_EQ(16, count);

    FieldInfos fieldInfos(&directory, u"_m.fnm");
    // The dictionary is given a pointer to fieldInfos, so fieldInfos is declared first and
    // destroyed last.
    TermInfosReader dictionary(&directory, u"_m", &fieldInfos);
    Term both(u"body", u"both");
    Term sixteen(u"body", u"sixteen");
    std::unique_ptr<TermInfo> fifteen(dictionary.get(&both));
    std::unique_ptr<TermInfo> full(dictionary.get(&sixteen));
    ASSERT_NE(nullptr, fifteen);
    ASSERT_NE(nullptr, full);
    EXPECT_EQ(15, fifteen->docFreq);
    EXPECT_EQ(16, full->docFreq);
    // Sixteen one-byte entries (frequency 1, delta 1), then one skip entry: the 15th
    // document's number (14), and the .frq and .prx distances to the 16th entry.
    EXPECT_EQ(16, full->skipOffset);
    store::IndexInput* frq = directory.open(u"_m.frq");
    // skipOffset counts from the start of the term's own postings, so it is added to freqPointer
    // to get the place in the file.
    frq->seek(full->freqPointer + full->skipOffset);
    EXPECT_EQ(14, frq->readVarInt32());
    // The first fifteen documents take one byte each in .frq and one each in .prx, so both
    // distances are 15.
    EXPECT_EQ(15, frq->readVarInt32());
    EXPECT_EQ(15, frq->readVarInt32());
    // The fifteen-document term has no skip data: the next term's postings follow at once.
    EXPECT_EQ(fifteen->freqPointer + 15, full->freqPointer);
    // In this field both sorts directly before sixteen, which is why comparing the two pointers
    // shows that nothing lies between their postings.
    frq->close();
    releaseRef(frq);
}

TEST_F(MergerFixture, MergesFieldsVectorsAndPacksInOrder) {
    std::vector<DocPlan> docs = {
        {{u"a", u"one", Text}, {u"b", u"stored", Field::StoreYes | Field::IndexNo}},
        {{u"a", u"two", Text}},
        {{u"a", u"three", Text},
         {u"b", u"indexed", Text},
         {u"v", u"p q p", Text | Field::TermVectorYes}},
    };
    // The first segment gets the two documents without vectors, the second the one with them, so
    // the merger must combine an input that has vectors with one that has none.
    build(docs, {2, 1});
    int32_t count = 0;
    std::vector<std::u16string> packed;
    SegmentReader* reader = merge({segment(0), segment(1)}, &count, &packed);
    ASSERT_EQ(3, count);
    // b is stored only in the first input and indexed in the second: indexed when merged.
    std::vector<std::u16string> indexed;
    reader->fieldNames(IndexReader::IndexedFieldNames, indexed);
    EXPECT_NE(indexed.end(), std::find(indexed.begin(), indexed.end(), u"b"));
    // Documents of the input without vectors get empty entries.
    EXPECT_EQ(nullptr, reader->termFreqVector(0, u"v"));
    EXPECT_EQ(nullptr, reader->termFreqVector(1, u"v"));
    std::unique_ptr<TermFreqVector> vector(reader->termFreqVector(2, u"v"));
    ASSERT_NE(nullptr, vector);
    // The text p q p has three tokens but two distinct terms, and the vector counts terms.
    EXPECT_EQ(2, vector->size());
    reader->close();
    releaseRef(reader);

    FieldInfos fieldInfos(&directory, u"_m.fnm");
    std::vector<std::u16string> expected = {u"_m.fnm", u"_m.frq", u"_m.prx", u"_m.fdx",
                                            u"_m.fdt", u"_m.tii", u"_m.tis"};
    // The numbers of the merged fields are taken from the field list rather than assumed. A field
    // has a norm file here if it is indexed and does not omit norms.
    for (int32_t i = 0; i < fieldInfos.count(); ++i) {
        FieldInfo* fi = fieldInfos.infoAt(i);
        if (fi->isIndexed && !fi->omitNorms) {
            expected.push_back(u"_m.f" + u16(std::to_string(i)));
        }
    }
    expected.insert(expected.end(), {u"_m.tvx", u"_m.tvd", u"_m.tvf"});
    // Comparing vectors checks the order as well as the names: the fixed files first, then norms
    // by field number, then the vector files.
    EXPECT_EQ(expected, packed);
    EXPECT_TRUE(directory.fileExists(u"_m.cfs"));
}

TEST_F(MergerFixture, CompoundSegmentReadsLikeThePlainOne) {
    std::vector<DocPlan> docs;
    for (int32_t d = 0; d < 20; ++d) {
        docs.push_back({{u"id", u16("d" + std::to_string(d)), Keyword}, {u"body", u"x y", Text}});
    }
    build(docs, {10, 10});
    int32_t count = 0;
    std::vector<std::u16string> packed;
    SegmentReader* reader = merge({segment(0), segment(1)}, &count, &packed);
    // The reader is closed before the loose files it may have open are deleted below.
    reader->close();
    releaseRef(reader);
    // With the plain files gone, the reader opened next can get its data from _m.cfs alone.
    for (const std::u16string& name : packed) {
        directory.deleteFile(name, true);
    }
    SegmentInfo info(u"_m", count, &directory);
    SegmentReader compound(&info);
    EXPECT_TRUE(SegmentReader::usesCompoundFile(&info));
    EXPECT_EQ(20, compound.maxDoc());
    std::vector<int32_t> all;
    for (int32_t d = 0; d < 20; ++d) {
        all.push_back(d);
    }
    // Each of the 20 documents has the text x y, so the postings of y must list them all, in order
    // across both inputs.
    EXPECT_EQ(all, docsOf(&compound, u"body", u"y"));
    const std::vector<std::u16string> files = compound.files();
    EXPECT_EQ(std::vector<std::u16string>{u"_m.cfs"}, files);
    compound.close();
}

// Every term of model in reader: document frequency (of the live documents only when
// the reader has no deletions), documents, positions, and random chained skips.
void expectPostings(IndexReader* reader, const testsupport::PostingsModel& model,
                    std::mt19937& random) {
    TermEnum* terms = reader->terms();
    size_t termCount = 0;
    // Counting the whole walk catches terms in the index that the model lacks. The loop over the
    // model below could not notice those.
    while (terms->next()) {
        ++termCount;
    }
    terms->close();
    releaseRef(terms);
    // With deletions present, a dictionary may still list terms and frequencies of deleted
    // documents, so these counts are compared only without them.
    if (!reader->hasDeletions()) {
        EXPECT_EQ(model.size(), termCount);
    }
    for (const auto& entry : model) {
        const std::vector<testsupport::Posting>& list = entry.second;
        // The model's key is a pair of field name and term text.
        Term term(entry.first.first.c_str(), entry.first.second.c_str());
        if (!reader->hasDeletions()) {
            ASSERT_EQ(static_cast<int32_t>(list.size()), reader->docFreq(&term));
        }
        TermPositions* positions = reader->termPositions(&term);
        for (const testsupport::Posting& posting : list) {
            ASSERT_TRUE(positions->next());
            ASSERT_EQ(posting.doc, positions->doc());
            // The positions of a document are read exactly as often as the model lists them,
            // before the cursor moves on to the next document.
            for (int32_t p : posting.positions) {
                ASSERT_EQ(p, positions->nextPosition());
            }
        }
        // After the last expected document the cursor must be at its end, so an extra posting
        // shows here.
        EXPECT_FALSE(positions->next());
        positions->close();
        releaseRef(positions);
        TermDocs* skipping = reader->termDocs(&term);
        int32_t current = -1;
        // Targets grow by 1 to 24, so skips may land nearby or jump over several documents. The
        // bound includes maxDoc, a target no document can reach.
        for (int32_t target = 0; target <= reader->maxDoc();
             target += 1 + static_cast<int32_t>(random() % 24)) {
            // An earlier skip may have landed beyond the new target, so the expected result
            // depends on the current document too. It starts at -1, before the first.
            const int32_t expected = testsupport::expectedSkip(list, current, target);
            ASSERT_EQ(expected >= 0, skipping->skipTo(target)) << "target " << target;
            // A negative result means that no document is left. The cursor is then exhausted and
            // not used again.
            if (expected < 0) {
                break;
            }
            ASSERT_EQ(expected, skipping->doc()) << "target " << target;
            current = expected;
        }
        skipping->close();
        releaseRef(skipping);
    }
}

// Seeded random indexes: random segment layouts, compound or plain, random deletions, then
// everything merged into one segment; its postings, positions and skips must be those of
// the surviving documents renumbered in order.
TEST(MergerModel, MergedSegmentHoldsTheSurvivingPostings) {
    for (uint32_t round : testsupport::testSeeds(1, 6)) {
        const testsupport::TestSeed seed(round);
        // The corpus, the layout, the deletions and the skips of a round all draw from this one
        // engine, so adding or moving a draw changes everything after it.
        std::mt19937 random(seed.value);
        const int32_t docCount = 40 + static_cast<int32_t>(random() % 140);
        std::vector<DocPlan> docs;
        for (int32_t d = 0; d < docCount; ++d) {
            std::string body;
            const int32_t tokens = 1 + static_cast<int32_t>(random() % 10);
            for (int32_t i = 0; i < tokens; ++i) {
                // Skewed: "a" in nearly every document, "l" rarely.
                const uint32_t word = std::min<uint32_t>(random() % 13, random() % 13);
                // The word number runs from 0 to 12, giving the letters a to m. The smaller of two
                // draws is 0 in 25 of 169 cases and 12 in just 1.
                body += (i > 0 ? " " : "") + std::string(1, static_cast<char>('a' + word));
            }
            docs.push_back(
                {{u"id", u16("d" + std::to_string(d)), Keyword}, {u"body", u16(body), Text}});
        }
        std::vector<int32_t> sizes;
        for (int32_t left = docCount; left > 0;) {
            // A size is at least 1, so the loop ends, and at most what is left, so the sizes add
            // up to docCount. With 60 documents, drawing 50 twice gives 50 and 10.
            const int32_t size = std::min<int32_t>(left, 1 + static_cast<int32_t>(random() % 50));
            sizes.push_back(size);
            left -= size;
        }
        store::RAMDirectory directory;
        testsupport::buildIndex(&directory, docs, sizes, random() % 2 == 0);

        std::vector<bool> deleted(docCount, false);
        IndexReader* top = IndexReader::open(&directory);
        for (int32_t d = 0; d < docCount; ++d) {
            if (random() % 4 == 0) {
                // The reader on the whole index numbers documents across its segments, so d is
                // also the index into docs and deleted.
                top->deleteDocument(d);
                deleted[d] = true;
            }
        }
        // The deletions must be in the directory before the readers below are opened, because
        // those are expected to leave the deleted documents out.
        top->close();
        releaseRef(top);

        // Before the merge, the index itself: original numbers, deleted documents left out.
        std::vector<DocPlan> withHoles = docs;
        for (int32_t d = 0; d < docCount; ++d) {
            if (deleted[d]) {
                // Emptying the plan, not erasing it, keeps the numbers of the documents that
                // follow.
                withHoles[d].clear();
            }
        }
        IndexReader* before = IndexReader::open(&directory);
        expectPostings(before, testsupport::postingsOf(withHoles), random);
        before->close();
        releaseRef(before);

        SegmentInfos infos;
        infos.read(&directory);
        SegmentMerger* merger = new SegmentMerger(&directory, u"_all", 128, false);
        for (int32_t i = 0; i < infos.size(); ++i) {
            // Inputs are added in catalogue order. The merger numbers documents in the order of
            // its inputs, and the model below relies on that.
            merger->add(new SegmentReader(infos.info(i)));
        }
        const int32_t count = merger->merge();
        merger->closeReaders();
        releaseRef(merger);

        std::vector<DocPlan> survivors;
        for (int32_t d = 0; d < docCount; ++d) {
            if (!deleted[d]) {
                // Here the deleted plans are left out altogether, so a survivor's index in this
                // list is its new number.
                survivors.push_back(docs[d]);
            }
        }
        ASSERT_EQ(static_cast<int32_t>(survivors.size()), count);
        SegmentInfo info(u"_all", count, &directory);
        SegmentReader merged(&info);
        // The merged segment has no deletions, so this call also compares the term count and the
        // document frequencies, which the one before the merge does not when documents are
        // deleted.
        expectPostings(&merged, testsupport::postingsOf(survivors), random);
        merged.close();
    }
}

// Seeded random segments with enough terms for their dictionaries' indexes to cut: stored
// ids, a skewed body (terms in many documents, with skip data, and many rare ones), term
// vectors in some documents, and deletions in some segments.
struct PartsFixture {
    explicit PartsFixture(std::mt19937& random) {
        const int32_t docCount = 300 + static_cast<int32_t>(random() % 300);
        std::vector<DocPlan> docs;
        for (int32_t d = 0; d < docCount; ++d) {
            std::string body;
            const int32_t tokens = 1 + static_cast<int32_t>(random() % 30);
            for (int32_t i = 0; i < tokens; ++i) {
                // The smaller of two draws below 3000 favours low numbers: words like w0 turn up
                // in many documents, those near w2999 hardly ever.
                const uint32_t word = std::min<uint32_t>(random() % 3000, random() % 3000);
                body += (i > 0 ? " w" : "w") + std::to_string(word);
            }
            DocPlan doc{{u"id", u16("d" + std::to_string(d)), Keyword}, {u"body", u16(body), Text}};
            // About one document in five gets vectors, made from the same text as its body.
            if (random() % 5 == 0) {
                doc.push_back({u"v", u16(body), Text | Field::TermVectorWithPositionsOffsets});
            }
            docs.push_back(doc);
        }
        std::vector<int32_t> sizes;
        for (int32_t left = docCount; left > 0;) {
            const int32_t size = std::min<int32_t>(left, 40 + static_cast<int32_t>(random() % 150));
            sizes.push_back(size);
            left -= size;
        }
        testsupport::buildIndex(&directory, docs, sizes, random() % 2 == 0);
        IndexReader* top = IndexReader::open(&directory);
        for (int32_t d = 0; d < docCount; ++d) {
            if (random() % 9 == 0) {
                top->deleteDocument(d);
            }
        }
        top->close();
        releaseRef(top);
        // The catalogue is read after the deleting reader has closed, so that readers opened from
        // these entries take the deletions in.
        infos.read(&directory);
    }

    // Merges every segment into `name` of `output` on `threads` threads, cutting parts of
    // a few bytes; the document count.
    int32_t merge(store::Directory* output, const std::u16string& name, int32_t threads) {
        // The guard releases the merger when merge throws as well, which the test with the failing
        // directory makes it do again and again.
        RefGuard<SegmentMerger> merger(new SegmentMerger(output, name, 128, false));
        merger->setThreads(threads, 1);
        for (int32_t i = 0; i < infos.size(); ++i) {
            // New readers are opened for each merge. They read from the fixture's own directory,
            // so with a faulty output only the steps taken through output can fail.
            merger->add(new SegmentReader(infos.info(i)));
        }
        const int32_t count = merger->merge();
        merger->closeReaders();
        return count;
    }

    // Every file of segment `name`, by extension.
    std::map<std::u16string, testsupport::Bytes> files(const std::u16string& name) {
        std::map<std::u16string, testsupport::Bytes> result;
        for (const std::u16string& file : directory.fileNames()) {
            // The dot is part of the comparison, so a longer segment name with the same start does
            // not match. The key keeps the dot: _s.tvf is filed under .tvf, which lets segments of
            // different names be compared.
            if (file.compare(0, name.size() + 1, name + u".") == 0) {
                result[file.substr(name.size())] = testsupport::readFileBytes(&directory, file);
            }
        }
        return result;
    }

    store::RAMDirectory directory;
    SegmentInfos infos;
};

// The terms cut into ranges merged at once, written in order: the same files, byte for
// byte, as one thread writes, whatever the number of threads.
TEST(MergerModel, MergingOnSeveralThreadsWritesTheSameBytes) {
    for (uint32_t round : testsupport::testSeeds(1, 4)) {
        const testsupport::TestSeed seed(round);
        std::mt19937 random(seed.value);
        PartsFixture fixture(random);
        const int32_t count = fixture.merge(&fixture.directory, u"_s", 1);
        const auto expected = fixture.files(u"_s");
        // Makes sure that vectors and stored fields were written at all, since otherwise the
        // comparison would say nothing about them.
        ASSERT_TRUE(expected.count(u".tvf") == 1 && expected.count(u".fdt") == 1);
        for (int32_t threads : {2, 3, 8}) {
            SCOPED_TRACE(threads);
            // Each thread count writes its own segment, _p2, _p3 and _p8, beside _s in the same
            // directory.
            const std::u16string name = u"_p" + u16(std::to_string(threads));
            EXPECT_EQ(count, fixture.merge(&fixture.directory, name, threads));
            const auto written = fixture.files(name);
            ASSERT_EQ(expected.size(), written.size());
            for (const auto& file : expected) {
                SCOPED_TRACE(std::string(file.first.begin(), file.first.end()));
                // Together with the equal sizes above, finding each expected extension means that
                // there is no extra file either.
                ASSERT_EQ(1u, written.count(file.first));
                EXPECT_TRUE(file.second == written.at(file.first));
            }
        }
    }
}

// A directory failing at each step of a merge on several threads in turn: each attempt ends
// in the directory's error (no hang, nothing lost to a thread), until the merge gets through
// and writes what one thread writes.
TEST(MergerModel, MergeOnSeveralThreadsFailingAtEachStepEndsInTheError) {
    std::mt19937 random(testsupport::TestSeed(7).value);
    PartsFixture fixture(random);
    fixture.merge(&fixture.directory, u"_s", 1);
    const auto expected = fixture.files(u"_s");
    bool merged = false;
    // The failing step moves on by one per attempt until the merge finishes without reaching it.
    // The bound of 2000 keeps the loop finite, and the assertion after it reports a merge that
    // never got through.
    for (int32_t n = 1; n < 2000 && !merged; ++n) {
        SCOPED_TRACE(n);
        // Each attempt gets its own wrapper around the same directory, so the failure is set anew
        // every time.
        RefGuard<testsupport::FaultyDirectory> faulty(
            new testsupport::FaultyDirectory(&fixture.directory));
        faulty->failAt(n);
        try {
            // All attempts write to _p, so a later one must cope with whatever files a failed one
            // left there.
            fixture.merge(faulty.get(), u"_p", 4);
            merged = true;
        } catch (const KavrelError& e) {
            ASSERT_EQ(ErrorIo, e.number()) << e.narrowMessage();
        }
        // Exactly one of the two must hold. A merge that succeeds despite a fault has swallowed an
        // error, and one that fails without a fault has failed for another reason.
        EXPECT_NE(merged, faulty->faulted());
    }
    ASSERT_TRUE(merged);
    const auto written = fixture.files(u"_p");
    // Comparing the number of files also shows that the failed attempts left no extra file under
    // this segment's name.
    ASSERT_EQ(expected.size(), written.size());
    for (const auto& file : expected) {
        EXPECT_TRUE(file.second == written.at(file.first));
    }
}

}  // namespace
}  // namespace index
}  // namespace vornix
