// The reader contract over one segment and many, compound and plain files, RAM and disk.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/ExpectError.h"
#include "support/IndexBuilder.h"
#include "support/ScratchFolder.h"
#include "support/TestSeed.h"
#include "support/TestText.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/Array.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/MultiReader.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/index/TermFreqVector.h"
#include "vornix/search/Similarity.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using testsupport::DocPlan;
using testsupport::expectedSkip;
using testsupport::Posting;
using testsupport::PostingsModel;
using testsupport::u16;

// The segment sizes of each layout below add up to this number, and the loops over documents run
// from 0 to DocCount - 1. Changing it means changing those sizes as well.
constexpr int32_t DocCount = 120;

// The corpus: "every" in all documents, "even" in the even ones (long postings with skip
// data), "rare" in a few, ten random words, a term-vector field on every third document,
// a stored-only field and a field without norms on every fifth.
std::vector<DocPlan> makeCorpus(uint32_t seed) {
    // The generator's raw output is reduced with % instead of going through a standard
    // distribution, whose results may differ between library implementations. One seed therefore
    // gives one corpus, and a second call with the same seed can rebuild the expected documents.
    std::mt19937 random(seed);
    std::vector<DocPlan> docs;
    for (int32_t d = 0; d < DocCount; ++d) {
        std::string body = "every";
        if (d % 2 == 0) {
            body += " even";
        }
        // With 120 documents this picks 5, 42, 79 and 116. In the five-segment layouts they fall
        // into four different segments, so even this short list crosses segment borders.
        if (d % 37 == 5) {
            body += " rare";
        }
        // Between zero and seven words are added, drawn from w0 to w9. The same word can be drawn
        // twice in one document, which gives it a frequency above one.
        const int32_t extra = static_cast<int32_t>(random() % 8);
        for (int32_t i = 0; i < extra; ++i) {
            body += " w" + std::to_string(random() % 10);
        }
        // A second "every" at the end gives documents 1, 5, 9 and so on a frequency of two, with a
        // gap that depends on the words between. Document 1 with three extra words has "every" at
        // tokens 0 and 4.
        if (d % 4 == 1) {
            body += " every";
        }
        DocPlan doc;
        doc.push_back(
            {u"id", u16("d" + std::to_string(d)), Field::StoreYes | Field::IndexUntokenized});
        // The body must stay the second field of the plan, because AnswersNorms reads its text as
        // docs[d][1].
        doc.push_back({u"body", u16(body), Field::StoreYes | Field::IndexTokenized});
        doc.push_back(
            {u"note", u16("note " + std::to_string(d)), Field::StoreYes | Field::IndexNo});
        if (d % 3 == 0) {
            // Even documents get a second "y", so its frequency is 2 there and 1 in the odd ones.
            // AnswersTermVectors has these counts and the positions of "x" written into it, so the
            // two must change together.
            doc.push_back({u"vec", u16("x y x z" + std::string(d % 2 == 0 ? " y" : "")),
                           Field::StoreNo | Field::IndexTokenized | Field::TermVectorWithPositions |
                               Field::TermVectorWithOffsets});
        }
        if (d % 5 == 0) {
            doc.push_back(
                {u"plain", u"flat", Field::StoreNo | Field::IndexTokenized | Field::IndexNoNorms});
        }
        docs.push_back(doc);
    }
    return docs;
}

// One way of storing the same corpus. The tests compare against the same documents and postings in
// each layout, so nothing a reader answers there may depend on these values, apart from the file
// names checked in ChangedNormIsSeenByANewReader.
struct Layout {
    const char* name;
    std::vector<int32_t> segmentSizes;
    bool compound;
    bool onDisk;
};

// gtest prints a layout by its name, not its bytes.
void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

// The sizes 40, 1, 35, 24 and 20 start segments at documents 0, 40, 41, 76 and 100. The segment
// holding a single document puts two borders next to each other, where an error of one in turning
// document numbers into segment numbers would show.
const Layout Layouts[] = {
    {"OneSegmentPlain", {DocCount}, false, false},
    {"OneSegmentCompound", {DocCount}, true, false},
    {"ManySegmentsPlain", {40, 1, 35, 24, 20}, false, false},
    {"ManySegmentsCompound", {40, 1, 35, 24, 20}, true, false},
    {"ManySegmentsCompoundOnDisk", {17, 50, 1, 52}, true, true},
};

// Builds a new index for each test, so deletions and changed norms in one test can't reach
// another. The planned documents serve as the expected stored values, and the postings computed
// from them serve as the expected index content.
class ReaderContract : public ::testing::TestWithParam<Layout> {
  protected:
    const testsupport::TestSeed seed{20261222u};
    void SetUp() override {
        docs = makeCorpus(seed.value);
        model = testsupport::postingsOf(docs);
        if (GetParam().onDisk) {
            folder.reset(new testsupport::ScratchFolder());
            directory = store::FSDirectory::getDirectory(folder->widePath(), true);
        } else {
            directory = new store::RAMDirectory();
        }
        testsupport::buildIndex(directory, docs, GetParam().segmentSizes, GetParam().compound);
    }

    // Guards in a test body are destroyed before this runs, so readers are released while the
    // directory is still open. The folder goes last because a disk directory works on its path; in
    // the RAM layouts it is null and the reset does nothing.
    void TearDown() override {
        directory->close();
        releaseRef(directory);
        folder.reset();
    }

    IndexReader* openReader() { return IndexReader::open(directory); }

    std::vector<DocPlan> docs;
    PostingsModel model;
    store::Directory* directory = nullptr;
    std::unique_ptr<testsupport::ScratchFolder> folder;
};

// Owns a reader for one test body: closes and releases it.
struct ReaderGuard {
    explicit ReaderGuard(IndexReader* reader_) : reader(reader_) {}
    // Some tests close the reader themselves, to commit or to run callbacks, so this close may be
    // the second one on the same reader.
    ~ReaderGuard() {
        if (reader != nullptr) {
            // A destructor is noexcept by default, so an error leaving it would end the whole test
            // program. Catching it also lets the releaseRef below run. A test that cares whether
            // closing succeeds has to call close itself.
            try {
                reader->close();
            } catch (const KavrelError&) {
            }
            releaseRef(reader);
        }
    }
    IndexReader* operator->() const { return reader; }
    IndexReader* reader;
};

// Closes and releases an iterator at the end of its scope. There is no null check, so the reader
// must return an iterator even for a term it doesn't have. Declared after the reader guard, it is
// destroyed first, while the reader is still open.
template <typename T>
struct IteratorGuard {
    explicit IteratorGuard(T* iterator_) : iterator(iterator_) {}
    ~IteratorGuard() {
        iterator->close();
        releaseRef(iterator);
    }
    T* operator->() const { return iterator; }
    T* iterator;
};

// Holds the reference that comes with new and gives it up at the end of the scope. Code that uses
// the raw term pointer, such as a table of steps, must not outlive the guard.
struct TermGuard {
    TermGuard(const std::u16string& field, const std::u16string& text)
        : term(new Term(field.c_str(), text.c_str())) {}
    ~TermGuard() { releaseRef(term); }
    Term* term;
};

// Makes a trace label from a field and term pair. Each UTF-16 unit is cut down to a char, which
// keeps the text intact only because the corpus is plain ASCII.
std::string text(const std::pair<std::u16string, std::u16string>& key) {
    return std::string(key.first.begin(), key.first.end()) + ":" +
           std::string(key.second.begin(), key.second.end());
}

// Returns a pointer into the list, valid while the list is unchanged, or null when the document
// isn't there. The skip test uses the result unchecked because it looks up a document that was
// computed from the same list.
const Posting* find(const std::vector<Posting>& list, int32_t doc) {
    for (const Posting& posting : list) {
        if (posting.doc == doc) {
            return &posting;
        }
    }
    return nullptr;
}

TEST_P(ReaderContract, ReturnsEveryStoredField) {
    ReaderGuard reader(openReader());
    ASSERT_EQ(DocCount, reader->maxDoc());
    EXPECT_EQ(DocCount, reader->numDocs());
    EXPECT_FALSE(reader->hasDeletions());
    for (int32_t d = 0; d < DocCount; ++d) {
        SCOPED_TRACE(d);
        // The caller owns the returned document, so it is deleted at the end of each turn.
        std::unique_ptr<Document> doc(reader->document(d));
        ASSERT_NE(nullptr, doc);
        for (const testsupport::FieldPlan& plan : docs[d]) {
            const TCHAR* value = doc->get(plan.name.c_str());
            // "vec" and "plain" are indexed but not stored, so reading them back must give null,
            // not an empty string.
            if ((plan.config & Field::StoreYes) != 0) {
                ASSERT_NE(nullptr, value);
                EXPECT_EQ(plan.value, std::u16string(value));
            } else {
                EXPECT_EQ(nullptr, value);
            }
        }
    }
}

TEST_P(ReaderContract, YieldsEveryPostingAndPosition) {
    ReaderGuard reader(openReader());
    for (const auto& entry : model) {
        SCOPED_TRACE(text(entry.first));
        TermGuard term(entry.first.first, entry.first.second);
        EXPECT_EQ(static_cast<int32_t>(entry.second.size()), reader->docFreq(term.term));

        IteratorGuard<TermPositions> positions(reader->termPositions(term.term));
        for (const Posting& posting : entry.second) {
            ASSERT_TRUE(positions->next());
            ASSERT_EQ(posting.doc, positions->doc());
            // The frequency has to be right before the loop runs, because the loop calls
            // nextPosition once for each expected position.
            ASSERT_EQ(static_cast<int32_t>(posting.positions.size()), positions->freq());
            for (int32_t expected : posting.positions) {
                EXPECT_EQ(expected, positions->nextPosition());
            }
        }
        // The loop above proves that no expected document is missing; this proves that nothing
        // follows the last one.
        EXPECT_FALSE(positions->next());

        // Bulk reads in small pieces give the same documents and frequencies.
        IteratorGuard<TermDocs> bulk(reader->termDocs(term.term));
        int32_t docsRead[7];
        int32_t freqs[7];
        size_t seen = 0;
        // Only a count of zero or less ends the loop, so a call may return fewer than seven
        // entries without failing the test. With full buffers, the 120 documents of "every" would
        // take seventeen calls of seven and one of a single entry.
        for (int32_t n; (n = bulk->read(docsRead, freqs, 7)) > 0;) {
            for (int32_t i = 0; i < n; ++i, ++seen) {
                // Stops the test before a surplus document could index past the end of the
                // expected list.
                ASSERT_LT(seen, entry.second.size());
                EXPECT_EQ(entry.second[seen].doc, docsRead[i]);
                EXPECT_EQ(static_cast<int32_t>(entry.second[seen].positions.size()), freqs[i]);
            }
        }
        EXPECT_EQ(entry.second.size(), seen);
    }
}

TEST_P(ReaderContract, PositionsStayInStepWhenSomeAreNotRead) {
    ReaderGuard reader(openReader());
    TermGuard term(u"body", u"every");
    const std::vector<Posting>& list = model.at({u"body", u"every"});
    IteratorGuard<TermPositions> positions(reader->termPositions(term.term));
    for (size_t i = 0; i < list.size(); ++i) {
        ASSERT_TRUE(positions->next());
        ASSERT_EQ(list[i].doc, positions->doc());
        // Read the positions of every third document only.
        if (i % 3 == 0) {
            for (int32_t expected : list[i].positions) {
                EXPECT_EQ(expected, positions->nextPosition());
            }
        }
    }
}

TEST_P(ReaderContract, EnumeratesEveryTermInOrder) {
    ReaderGuard reader(openReader());
    IteratorGuard<TermEnum> terms(reader->terms());
    auto expected = model.begin();
    while (terms->next()) {
        // Fails on a surplus term before the iterator is dereferenced. Terms missing at the end
        // are caught after the loop, where expected must have reached the end of the model.
        ASSERT_NE(model.end(), expected);
        Term* term = terms->term(false);
        EXPECT_EQ(expected->first.first, std::u16string(term->field()));
        EXPECT_EQ(expected->first.second, std::u16string(term->text()));
        EXPECT_EQ(static_cast<int32_t>(expected->second.size()), terms->docFreq());
        ++expected;
    }
    EXPECT_EQ(model.end(), expected);

    // Positioned enumerators stand on the first term >= the given one.
    TermGuard between(u"body", u"eveo");
    // "eveo" is not in the index and sorts between "even" and "every", so the enumerator must move
    // up to "every". It stands there before any call to next, whereas the loop above needs next to
    // reach its first term.
    IteratorGuard<TermEnum> from(reader->terms(between.term));
    ASSERT_NE(nullptr, from->term(false));
    EXPECT_EQ(u"every", std::u16string(from->term(false)->text()));
    // The field "zzz" sorts after "vec", the last field in the corpus, so there is no term to
    // stand on and term gives null.
    TermGuard beyond(u"zzz", u"zzz");
    IteratorGuard<TermEnum> none(reader->terms(beyond.term));
    EXPECT_EQ(nullptr, none->term(false));
    EXPECT_FALSE(none->next());
}

TEST_P(ReaderContract, SkipToLandsWhereNextWould) {
    ReaderGuard reader(openReader());
    for (const auto& entry : model) {
        SCOPED_TRACE(text(entry.first));
        const std::vector<Posting>& list = entry.second;
        // The first two targets ask for the start of the list, and the last two lie beyond the
        // final document, 119, so they must fail. The loop below adds each listed document and the
        // number after it.
        std::vector<int32_t> targets = {-1, 0, DocCount - 1, DocCount, DocCount + 10};
        for (size_t i = 0; i < list.size(); ++i) {
            targets.push_back(list[i].doc);
            targets.push_back(list[i].doc + 1);
            if (i % 16 == 14 || i % 16 == 15) {
                // Around the documents recorded by skip entries.
                targets.push_back(list[i].doc - 1);
            }
        }
        TermGuard term(entry.first.first, entry.first.second);
        for (int32_t target : targets) {
            SCOPED_TRACE(target);
            // A new iterator for each target means that every skip starts before the first
            // document, which is what the -1 passed to expectedSkip stands for.
            IteratorGuard<TermPositions> positions(reader->termPositions(term.term));
            const int32_t expected = expectedSkip(list, -1, target);
            ASSERT_EQ(expected >= 0, positions->skipTo(target));
            if (expected >= 0) {
                ASSERT_EQ(expected, positions->doc());
                const Posting* posting = find(list, expected);
                ASSERT_EQ(static_cast<int32_t>(posting->positions.size()), positions->freq());
                // Skipping has to bring the positions along with the documents. Landing on the
                // right document with the position data still at an earlier one would fail here.
                for (int32_t p : posting->positions) {
                    EXPECT_EQ(p, positions->nextPosition());
                }
            }
        }
        // Chained skips at several strides, each continuing from where the last stopped.
        for (int32_t stride : {1, 3, 16, 17, 50}) {
            SCOPED_TRACE(stride);
            IteratorGuard<TermDocs> docsIterator(reader->termDocs(term.term));
            int32_t current = -1;
            // A skip moves on from the current document even when that already satisfies the
            // target. For "rare" with stride 3, target 0 gives 5, target 3 gives 42, 6 gives 79, 9
            // gives 116, and 12 gives nothing. The upper limit makes the last target at least
            // DocCount, so each chain runs until a skip fails.
            for (int32_t target = 0; target < DocCount + stride; target += stride) {
                const int32_t expected = expectedSkip(list, current, target);
                ASSERT_EQ(expected >= 0, docsIterator->skipTo(target));
                if (expected < 0) {
                    break;
                }
                ASSERT_EQ(expected, docsIterator->doc());
                current = expected;
            }
        }
    }
}

TEST_P(ReaderContract, SkipAfterSeekNeverLandsInTheOtherTerm) {
    ReaderGuard reader(openReader());
    // Opened without a term and reused for all steps, so anything left from one term is still in
    // the iterator when the next seek begins.
    IteratorGuard<TermDocs> docsIterator(reader->termDocs());
    TermGuard every(u"body", u"every");
    TermGuard even(u"body", u"even");
    TermGuard rare(u"body", u"rare");
    // Skip far into a long list, then seek other terms and skip past where the first skip
    // ended: the skip state of the first term must not carry over.
    struct Step {
        Term* term;
        int32_t target;
    };
    // The targets go up and down and the terms alternate between long and short lists. For
    // example, "even" skips to 116 for target 115, then "rare" for target 101 must also find 116
    // in its own list, which has nothing after it.
    const Step steps[] = {
        {even.term, 20}, {every.term, 100}, {even.term, 115},  {rare.term, 101}, {every.term, 30},
        {even.term, 40}, {rare.term, 30},   {every.term, 117}, {even.term, 2},   {every.term, 60},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("skip to ") + std::to_string(step.target));
        docsIterator->seek(step.term);
        // The lookup is fixed to the field "body", so a step with a term of another field would
        // need its field used here too.
        const auto& list = model.at({u"body", std::u16string(step.term->text())});
        const int32_t expected = expectedSkip(list, -1, step.target);
        ASSERT_EQ(expected >= 0, docsIterator->skipTo(step.target));
        if (expected < 0) {
            continue;
        }
        EXPECT_EQ(expected, docsIterator->doc());
        // Target 0 excludes nothing, so the expected answer is simply the next document in the
        // list. Calling next after the skip shows that the iterator continues in the list of the
        // term it was last given.
        const int32_t following = expectedSkip(list, expected, 0);
        ASSERT_EQ(following >= 0, docsIterator->next());
        if (following >= 0) {
            EXPECT_EQ(following, docsIterator->doc());
        }
    }
}

TEST_P(ReaderContract, AbsentTermsGiveEmptyIterators) {
    ReaderGuard reader(openReader());
    TermGuard absent(u"body", u"absent");
    // The text "every" exists, but in another field. A lookup that matched on text alone would
    // find it.
    TermGuard noField(u"nofield", u"every");
    for (Term* term : {absent.term, noField.term}) {
        EXPECT_EQ(0, reader->docFreq(term));
        IteratorGuard<TermDocs> docsIterator(reader->termDocs(term));
        EXPECT_FALSE(docsIterator->next());
        EXPECT_FALSE(docsIterator->skipTo(0));
    }
}

TEST_P(ReaderContract, AnswersNorms) {
    ReaderGuard reader(openReader());
    const uint8_t* body = reader->norms(u"body");
    ASSERT_NE(nullptr, body);
    // Compares the pointers, not the bytes: a second request must return the array already loaded.
    EXPECT_EQ(body, reader->norms(u"body"));
    for (int32_t d = 0; d < DocCount; ++d) {
        const std::u16string& value = docs[d][1].value;
        // The corpus joins words with single spaces, so the tokens are one more than the spaces.
        // Four tokens give 1 / sqrt(4) = 0.5, which is then packed into the byte expected from the
        // reader.
        const int32_t tokens =
            static_cast<int32_t>(std::count(value.begin(), value.end(), u' ')) + 1;
        EXPECT_EQ(search::Similarity::packNorm(1.0 / std::sqrt(static_cast<double>(tokens))),
                  body[d])
            << d;
    }
    std::vector<uint8_t> copy(DocCount);
    reader->norms(u"body", copy.data());
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), body));
    // A term's interned field name finds the same norms as the plain text of the name.
    for (const TCHAR* field : {u"body", u"plain", u"nofield"}) {
        // A new reader has loaded nothing yet, so the first request is made with the interned
        // name. The requests by plain text and again by interned name must then return the same
        // pointer, whichever form came first.
        ReaderGuard fresh(openReader());
        Term term(field, u"x");
        const uint8_t* interned = fresh->norms(term.field());
        EXPECT_EQ(interned, fresh->norms(field));
        EXPECT_EQ(interned, fresh->norms(term.field()));
    }
    // A field without norms, and one that does not exist, read as 124 everywhere.
    for (const TCHAR* field : {u"plain", u"nofield"}) {
        const uint8_t* substitute = reader->norms(field);
        ASSERT_NE(nullptr, substitute);
        EXPECT_TRUE(
            std::all_of(substitute, substitute + DocCount, [](uint8_t b) { return b == 124; }));
        EXPECT_TRUE(reader->hasNorms(field) || std::u16string(field) == u"nofield");
    }
}

TEST_P(ReaderContract, ListsFieldNamesByOption) {
    ReaderGuard reader(openReader());
    struct Case {
        int32_t options;
        std::vector<std::u16string> names;
    };
    // "vec" stores both positions and offsets, so it is listed under the option for both and not
    // under the one for positions alone, which stays empty. Two options joined with | must give
    // the names of both.
    const Case cases[] = {
        {IndexReader::AllFieldNames, {u"body", u"id", u"note", u"plain", u"vec"}},
        {IndexReader::IndexedFieldNames, {u"body", u"id", u"plain", u"vec"}},
        {IndexReader::UnindexedFieldNames, {u"note"}},
        {IndexReader::IndexedFieldNames | IndexReader::UnindexedFieldNames,
         {u"body", u"id", u"note", u"plain", u"vec"}},
        {IndexReader::IndexedWithVectorFieldNames, {u"vec"}},
        {IndexReader::IndexedNoVectorFieldNames, {u"body", u"id", u"plain"}},
        {IndexReader::PositionOffsetVectorFieldNames, {u"vec"}},
        {IndexReader::PositionVectorFieldNames, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::vector<std::u16string> names;
        reader->fieldNames(c.options, names);
        // Sorting leaves the order of the names open but doesn't remove repeats. A name reported
        // once for each segment would still fail the comparison.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(c.names, names);
    }
}

TEST_P(ReaderContract, AnswersTermVectors) {
    ReaderGuard reader(openReader());
    for (int32_t d = 0; d < DocCount; ++d) {
        SCOPED_TRACE(d);
        std::unique_ptr<TermFreqVector> vector(reader->termFreqVector(d, u"vec"));
        if (d % 3 != 0) {
            EXPECT_EQ(nullptr, vector);
            continue;
        }
        ASSERT_NE(nullptr, vector);
        // "x y x z" has three distinct terms, and the fixed indexes below rely on them being in
        // sorted order: x at 0, y at 1, z at 2.
        ASSERT_EQ(3, vector->size());
        EXPECT_EQ(0, vector->indexOf(u"x"));
        const Array<int32_t>* freqs = vector->termFrequencies();
        ASSERT_NE(nullptr, freqs);
        EXPECT_EQ(2, (*freqs)[0]);
        EXPECT_EQ(d % 2 == 0 ? 2 : 1, (*freqs)[1]);
        EXPECT_EQ(1, (*freqs)[2]);
        ASSERT_NE(nullptr, vector->asPositionVector());
        const Array<int32_t>* xPositions = vector->asPositionVector()->positionsAt(0);
        ASSERT_NE(nullptr, xPositions);
        ASSERT_EQ(2, xPositions->length);
        EXPECT_EQ(0, (*xPositions)[0]);
        EXPECT_EQ(2, (*xPositions)[1]);

        Array<TermFreqVector*> all;
        ASSERT_TRUE(reader->termFreqVectors(d, all));
        // Only "vec" was indexed with term vectors, so the list for the whole document has one
        // entry.
        EXPECT_EQ(1, all.length);
        for (int32_t i = 0; i < all.length; ++i) {
            // The vectors handed out belong to the caller. They are deleted while the array still
            // holds the pointers, and deleteValues is called on the array only afterwards.
            delete all.values[i];
        }
        all.deleteValues();
    }
    // A document number past the end and a field without vectors both give null here, not an
    // error.
    EXPECT_EQ(nullptr, reader->termFreqVector(DocCount, u"vec"));
    EXPECT_EQ(nullptr, reader->termFreqVector(0, u"body"));
}

TEST_P(ReaderContract, DeletionsCommittedAreSeenByANewReader) {
    TermGuard rare(u"body", u"rare");
    const std::vector<Posting>& rareDocs = model.at({u"body", u"rare"});
    {
        ReaderGuard reader(openReader());
        reader->deleteDocument(3);
        reader->deleteDocument(rareDocs[0].doc);
        // Already deleted documents are not counted again.
        EXPECT_EQ(static_cast<int32_t>(rareDocs.size()) - 1, reader->deleteDocuments(rare.term));
        EXPECT_TRUE(reader->isDeleted(3));
        EXPECT_TRUE(reader->hasDeletions());
        // Closing commits the deletions. It is done here and not left to the guard, which would
        // swallow an error from the commit.
        reader->close();
    }
    // Document 3 doesn't contain "rare", so the list has no repeats: 3, 5, 42, 79 and 116. That
    // leaves 115 live documents.
    std::vector<int32_t> deleted = {3};
    for (const Posting& p : rareDocs) {
        deleted.push_back(p.doc);
    }
    ReaderGuard reader(openReader());
    EXPECT_TRUE(reader->hasDeletions());
    EXPECT_EQ(DocCount - static_cast<int32_t>(deleted.size()), reader->numDocs());
    for (int32_t d = 0; d < DocCount; ++d) {
        const bool isDeleted = std::find(deleted.begin(), deleted.end(), d) != deleted.end();
        EXPECT_EQ(isDeleted, reader->isDeleted(d)) << d;
        if (isDeleted) {
            // A deleted document raises an error, while a number out of range gives null, as
            // ChecksDocumentNumbers shows.
            VORNIX_EXPECT_ERROR(std::unique_ptr<Document>(reader->document(d)), ErrorInvalidState,
                                "attempt to access a deleted document");
        }
    }
    // Postings leave deleted documents out; skipping lands on the next live one; positions of
    // the documents after a deleted one stay right.
    TermGuard every(u"body", u"every");
    const std::vector<Posting>& everyDocs = model.at({u"body", u"every"});
    IteratorGuard<TermPositions> positions(reader->termPositions(every.term));
    for (const Posting& posting : everyDocs) {
        if (std::find(deleted.begin(), deleted.end(), posting.doc) != deleted.end()) {
            continue;
        }
        ASSERT_TRUE(positions->next());
        ASSERT_EQ(posting.doc, positions->doc());
        for (int32_t p : posting.positions) {
            EXPECT_EQ(p, positions->nextPosition());
        }
    }
    EXPECT_FALSE(positions->next());
    IteratorGuard<TermDocs> skipping(reader->termDocs(every.term));
    // Document 3 is deleted and 4 is not, so the skip must pass over its exact target.
    ASSERT_TRUE(skipping->skipTo(3));
    EXPECT_EQ(4, skipping->doc());

    // undeleteAll, committed, brings every document back.
    reader->undeleteAll();
    EXPECT_FALSE(reader->hasDeletions());
    EXPECT_EQ(DocCount, reader->numDocs());
    // The undeletion counts for new readers only once it is committed, which is why the reader is
    // closed before the index is opened again.
    reader->close();
    ReaderGuard restored(openReader());
    EXPECT_FALSE(restored->hasDeletions());
    EXPECT_EQ(DocCount, restored->numDocs());
    std::unique_ptr<Document> doc(restored->document(3));
    EXPECT_NE(nullptr, doc);
}

TEST_P(ReaderContract, ChangedNormIsSeenByANewReader) {
    {
        ReaderGuard reader(openReader());
        const uint8_t* before = reader->norms(u"body");
        // Document 6 is the neighbour of the one being changed. Its byte is copied out beforehand
        // so that the reopened index can show that only document 5 changed.
        const uint8_t old = before[6];
        reader->setNorm(5, u"body", static_cast<uint8_t>(77));
        EXPECT_EQ(77, reader->norms(u"body")[5]);
        // Changing a field that has no norms anywhere is ignored.
        reader->setNorm(5, u"nofield", static_cast<uint8_t>(77));
        reader->close();
        ReaderGuard reopened(openReader());
        EXPECT_EQ(77, reopened->norms(u"body")[5]);
        EXPECT_EQ(old, reopened->norms(u"body")[6]);
        EXPECT_EQ(124, reopened->norms(u"nofield")[5]);
    }
    // In the compound layouts the changed norms must show up in a file with ".s" in its name. In
    // the plain layouts no such file may appear.
    bool separate = false;
    for (const std::u16string& name : directory->fileNames()) {
        if (name.find(u".s") != std::u16string::npos) {
            separate = true;
        }
    }
    EXPECT_EQ(GetParam().compound, separate);
}

TEST_P(ReaderContract, ChecksDocumentNumbers) {
    ReaderGuard reader(openReader());
    // These are the numbers just below the range, just above it, and far above it. Reading calls
    // answer them with null or false, while calls that change the index raise an error.
    for (int32_t n : {-1, DocCount, DocCount + 100}) {
        SCOPED_TRACE(n);
        std::unique_ptr<Document> doc(reader->document(n));
        EXPECT_EQ(nullptr, doc);
        EXPECT_FALSE(reader->isDeleted(n));
        VORNIX_EXPECT_ERROR(reader->deleteDocument(n), ErrorOutOfBounds, nullptr);
        VORNIX_EXPECT_ERROR(reader->setNorm(n, u"body", static_cast<uint8_t>(1)), ErrorOutOfBounds,
                            nullptr);
    }
    EXPECT_FALSE(reader->hasDeletions());
}

TEST_P(ReaderContract, OutOfDateReaderRefusesChanges) {
    ReaderGuard first(openReader());
    ReaderGuard second(openReader());
    const int64_t version = second->getVersion();
    EXPECT_TRUE(second->isCurrent());
    first->deleteDocument(1);
    first->close();
    EXPECT_FALSE(second->isCurrent());
    // An open reader keeps the version it was opened with. Only isCurrent notices that the index
    // has moved on.
    EXPECT_EQ(version, second->getVersion());
    // The second attempt makes sure that the refusal is lasting, and that nothing left by the
    // first attempt lets a later deletion through.
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        VORNIX_EXPECT_ERROR(second->deleteDocument(2), ErrorIo,
                            "IndexReader out of date and no longer valid for delete, undelete, "
                            "or setNorm operations");
    }
    EXPECT_FALSE(second->isDeleted(2));
    // A refused change must not leave the write lock behind, or later changes to the index would
    // be blocked.
    EXPECT_FALSE(IndexReader::isLocked(directory));
}

// The layout names become part of the test names, so they must be unique and made of letters and
// digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Layouts, ReaderContract, ::testing::ValuesIn(Layouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             return std::string(info.param.name);
                         });

// Uses one small RAM index of two segments with ten documents each, since these tests are about
// locks, callbacks and threads and not about how the index is stored.
class ReaderLocking : public ::testing::Test {
  protected:
    const testsupport::TestSeed seed{20261222u};
    void SetUp() override {
        directory = new store::RAMDirectory();
        std::vector<DocPlan> docs = makeCorpus(seed.value);
        docs.resize(20);
        testsupport::buildIndex(directory, docs, {10, 10}, false);
    }
    void TearDown() override {
        directory->close();
        releaseRef(directory);
    }
    store::Directory* directory = nullptr;
};

TEST_F(ReaderLocking, SecondDeletingReaderTimesOutOnTheWriteLock) {
    ReaderGuard first(IndexReader::open(directory));
    ReaderGuard second(IndexReader::open(directory));
    first->deleteDocument(0);
    EXPECT_TRUE(IndexReader::isLocked(directory));
    // The first reader has deleted a document but not committed, so the index version hasn't
    // changed yet. The second one therefore fails on the lock and not for being out of date.
    VORNIX_EXPECT_ERROR(second->deleteDocument(1), ErrorIo, "Lock obtain timed out");
    EXPECT_FALSE(second->isDeleted(1));
    first->close();
    EXPECT_FALSE(IndexReader::isLocked(directory));
    ReaderGuard third(IndexReader::open(directory));
    EXPECT_TRUE(third->isDeleted(0));
    EXPECT_FALSE(third->isDeleted(1));
}

TEST_F(ReaderLocking, UnlockRemovesLockFilesAndStaticsAnswer) {
    EXPECT_TRUE(IndexReader::indexExists(directory));
    EXPECT_GT(IndexReader::getCurrentVersion(directory), 0);
    ReaderGuard reader(IndexReader::open(directory));
    EXPECT_EQ(IndexReader::getCurrentVersion(directory), reader->getVersion());
    reader->deleteDocument(0);
    EXPECT_TRUE(IndexReader::isLocked(directory));
    // The reader is still open and its deletion is not committed, so the lock is removed by force
    // here, not given back by its holder.
    IndexReader::unlock(directory);
    EXPECT_FALSE(IndexReader::isLocked(directory));
    EXPECT_TRUE(IndexReader::isVornixFile(u"segments"));
    EXPECT_FALSE(IndexReader::isVornixFile(u"notes.txt"));
    store::RAMDirectory empty;
    EXPECT_FALSE(IndexReader::indexExists(&empty));
}

TEST_F(ReaderLocking, CloseCallbacksRunOnceWithTheirFirstArgument) {
    struct Calls {
        static void record(IndexReader* reader, void* argument) {
            auto* calls = static_cast<std::vector<std::pair<IndexReader*, int>>*>(argument);
            calls->push_back({reader, static_cast<int>(calls->size())});
        }
    };
    std::vector<std::pair<IndexReader*, int>> calls;
    std::vector<std::pair<IndexReader*, int>> other;
    IndexReader* reader = IndexReader::open(directory);
    reader->addCloseCallback(&Calls::record, &calls);
    // The same function is registered again with another argument. This must neither add a second
    // call nor replace the first argument, so `other` stays empty.
    reader->addCloseCallback(&Calls::record, &other);
    reader->close();
    // The second close must not run the callback again.
    reader->close();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(reader, calls[0].first);
    EXPECT_TRUE(other.empty());
    releaseRef(reader);
}

TEST_F(ReaderLocking, ConcurrentSearchesShareOneReader) {
    ReaderGuard reader(IndexReader::open(directory));
    std::vector<DocPlan> docs = makeCorpus(seed.value);
    docs.resize(20);
    const PostingsModel model = testsupport::postingsOf(docs);
    std::vector<std::thread> threads;
    // Each thread writes only to its own element here and in bodyNorms, so no lock is needed. The
    // elements are read after the threads have been joined.
    std::vector<int> failures(8, 0);
    // Every thread asks a segment for norms not yet loaded, by an interned name and by text.
    auto* multi = dynamic_cast<MultiReader*>(reader.reader);
    IndexReader* segment = multi != nullptr ? multi->getSubReader(0) : reader.reader;
    std::vector<const uint8_t*> bodyNorms(8, nullptr);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference and outlives the threads, which are joined before the test
        // ends.
        threads.emplace_back([&, t] {
            Term bodyTerm(u"body", u"x");
            bodyNorms[t] = t % 2 == 0 ? segment->norms(bodyTerm.field()) : segment->norms(u"body");
            for (int round = 0; round < 20; ++round) {
                for (const auto& entry : model) {
                    Term term(entry.first.first.c_str(), entry.first.second.c_str());
                    TermDocs* docsIterator = reader->termDocs(&term);
                    size_t seen = 0;
                    while (docsIterator->next()) {
                        // The size is checked first so that a surplus document counts as a failure
                        // without reading past the expected list.
                        if (seen >= entry.second.size() ||
                            docsIterator->doc() != entry.second[seen].doc) {
                            ++failures[t];
                        }
                        ++seen;
                    }
                    docsIterator->close();
                    releaseRef(docsIterator);
                }
                // Steps of three visit exactly the documents that have a "vec" field, from 0 to
                // 18, so a null vector is a failure here.
                for (int32_t d = 0; d < 20; d += 3) {
                    std::unique_ptr<TermFreqVector> vector(reader->termFreqVector(d, u"vec"));
                    if (vector == nullptr || vector->size() != 3) {
                        ++failures[t];
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::vector<int>(8, 0), failures);
    ASSERT_NE(nullptr, bodyNorms[0]);
    // All eight threads must hold the same pointer, although they may have made the first request
    // at the same moment and used two forms of the field name.
    EXPECT_EQ(std::vector<const uint8_t*>(8, bodyNorms[0]), bodyNorms);
    EXPECT_EQ(bodyNorms[0], segment->norms(u"body"));
}

}  // namespace
}  // namespace index
}  // namespace vornix
