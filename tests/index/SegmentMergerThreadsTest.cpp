// Merges on several threads against one: a table of awkward inputs, every file of the merged
// segment compared byte for byte and the segment read back against its inputs.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/AllocationFaults.h"
#include "support/ExpectError.h"
#include "support/FaultyDirectory.h"
#include "support/FileBytes.h"
#include "support/TestText.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexChecker.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/index/SegmentInfos.h"
#include "vornix/index/SegmentMerger.h"
#include "vornix/index/SegmentReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/index/TermFreqVector.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StreamBase.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using testsupport::u16;

constexpr int32_t Keyword = Field::StoreYes | Field::IndexUntokenized;
constexpr int32_t Text = Field::StoreNo | Field::IndexTokenized;
constexpr int32_t StoredText = Field::StoreYes | Field::IndexTokenized;

// Adds `value` to doc as field `name` with `config`.
void add(Document& doc, const char16_t* name, const std::u16string& value, int32_t config) {
    doc.add(new Field(name, value.c_str(), config));
}

// A document of segment `segment` numbered `doc` within it, and `global` over all inputs.
using DocMaker = std::function<void(int32_t segment, int32_t doc, int32_t global, Document& out)>;
// Whether the document is deleted in its input.
using Deleted = std::function<bool(int32_t segment, int32_t doc)>;

// One row: the inputs' sizes (0: a segment whose documents are all deleted before it is
// written, so it holds none), their documents, their deletions and their dictionaries'
// index interval, and whether several threads cut the terms at all.
struct MergeCase {
    const char* name;
    std::vector<int32_t> sizes;
    DocMaker make;
    Deleted deleted;
    int32_t inputInterval;
    bool cuts;
};

// Writes one input segment `name` into `target`: the documents go through a writer of their
// own, then are merged into `target` with the case's index interval.
void writeSegment(store::RAMDirectory* target, const std::u16string& name, const MergeCase& c,
                  int32_t segment, int32_t& global, int32_t& count) {
    RefGuard<store::RAMDirectory> scratch(new store::RAMDirectory());
    analysis::WhitespaceAnalyzer analyzer;
    const int32_t size = c.sizes[static_cast<size_t>(segment)];
    {
        RefGuard<IndexWriter> writer(new IndexWriter(scratch.get(), &analyzer, true));
        writer->setUseCompoundFile(false);
        writer->setMaxBufferedDocs(1000000);
        for (int32_t d = 0; d < (size == 0 ? 1 : size); ++d) {
            Document doc;
            c.make(segment, d, global + d, doc);
            writer->addDocument(&doc);
        }
        writer->optimize();
        writer->close();
    }
    global += size;
    SegmentInfos infos;
    infos.read(scratch.get());
    auto* input = new SegmentReader(infos.info(0));
    if (size == 0) {
        input->deleteDocument(0);
    }
    RefGuard<SegmentMerger> merger(new SegmentMerger(target, name, c.inputInterval, false));
    merger->add(input);
    count = merger->merge();
    merger->closeReaders();
}

// Builds the case's inputs in `directory` with a catalogue, then deletes what it says.
void buildInputs(store::RAMDirectory* directory, const MergeCase& c) {
    SegmentInfos infos;
    int32_t global = 0;
    for (size_t s = 0; s < c.sizes.size(); ++s) {
        const std::u16string name = SegmentInfos::segmentName(static_cast<int32_t>(s));
        int32_t count = 0;
        writeSegment(directory, name, c, static_cast<int32_t>(s), global, count);
        infos.add(new SegmentInfo(name, count, directory));
    }
    infos.counter = static_cast<int32_t>(c.sizes.size());
    infos.write(directory);
    if (!c.deleted) {
        return;
    }
    for (size_t s = 0; s < c.sizes.size(); ++s) {
        RefGuard<SegmentReader> reader(new SegmentReader(infos.info(static_cast<int32_t>(s))));
        bool changed = false;
        for (int32_t d = 0; d < reader->maxDoc(); ++d) {
            if (c.deleted(static_cast<int32_t>(s), d)) {
                reader->deleteDocument(d);
                changed = true;
            }
        }
        if (changed) {
            reader->close();
        }
    }
}

// What a reader holds, as text: its live documents renumbered densely, each with its stored
// fields, norms and term vectors (positions and offsets), then every term with live
// documents and their positions.
std::string describe(IndexReader* reader) {
    std::string out;
    std::vector<int32_t> live(static_cast<size_t>(reader->maxDoc()), -1);
    int32_t next = 0;
    for (int32_t d = 0; d < reader->maxDoc(); ++d) {
        if (!reader->isDeleted(d)) {
            live[static_cast<size_t>(d)] = next++;
        }
    }
    out += "docs " + std::to_string(next) + "\n";
    std::vector<std::u16string> fields;
    reader->fieldNames(IndexReader::IndexedFieldNames, fields);
    std::map<std::u16string, std::string> norms;
    for (const std::u16string& field : fields) {
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(reader->maxDoc()) + 1]);
        reader->norms(field.c_str(), bytes.get());
        std::string& text = norms[field];
        text = reader->hasNorms(field.c_str()) ? "norms" : "no norms";
        for (int32_t d = 0; d < reader->maxDoc(); ++d) {
            if (live[static_cast<size_t>(d)] >= 0) {
                text += " " + std::to_string(bytes[static_cast<size_t>(d)]);
            }
        }
    }
    for (const auto& field : norms) {
        out += testsupport::narrow(field.first) + ": " + field.second + "\n";
    }
    for (int32_t d = 0; d < reader->maxDoc(); ++d) {
        if (live[static_cast<size_t>(d)] < 0) {
            continue;
        }
        out += "doc " + std::to_string(live[static_cast<size_t>(d)]) + "\n";
        Document doc;
        EXPECT_TRUE(reader->document(d, doc));
        std::multimap<std::string, std::string> stored;
        std::unique_ptr<document::DocumentFieldEnumeration> each(doc.fields());
        for (Field* field = each->nextField(); field != nullptr; field = each->nextField()) {
            std::string value;
            if (field->isBinary()) {
                const char* start = nullptr;
                int32_t n = 0;
                while ((n = field->streamValue()->read(start, 1, 1 << 20)) > 0) {
                    value.append(start, static_cast<size_t>(n));
                }
                std::string hex;
                for (unsigned char byte : value) {
                    hex += " " + std::to_string(byte);
                }
                value = "binary" + hex;
            } else {
                value = testsupport::narrow(field->stringValue());
            }
            stored.emplace(testsupport::narrow(field->name()),
                           value + (field->isCompressed() ? " compressed" : ""));
        }
        for (const auto& field : stored) {
            out += "  " + field.first + "=" + field.second + "\n";
        }
        Array<TermFreqVector*> vectors;
        reader->termFreqVectors(d, vectors);
        for (int32_t v = 0; v < vectors.length; ++v) {
            TermFreqVector* vector = vectors.values[v];
            out += "  vector " + testsupport::narrow(vector->fieldName());
            TermPositionVector* positions = vector->asPositionVector();
            for (int32_t t = 0; t < vector->size(); ++t) {
                out += " " + testsupport::narrow(vector->terms()[t]) + "/" +
                       std::to_string(vector->termFrequencies()->values[t]);
                if (positions == nullptr) {
                    continue;
                }
                if (const Array<int32_t>* at = positions->positionsAt(t)) {
                    for (int32_t p = 0; p < at->length; ++p) {
                        out += ":" + std::to_string(at->values[p]);
                    }
                }
                if (const Array<TermVectorOffsetInfo>* at = positions->offsetsAt(t)) {
                    for (int32_t p = 0; p < at->length; ++p) {
                        out += "@" + std::to_string(at->values[p].startOffset) + "-" +
                               std::to_string(at->values[p].endOffset);
                    }
                }
            }
            out += "\n";
            delete vector;
        }
        vectors.deleteValues();
    }
    RefGuard<TermEnum> terms(reader->terms());
    RefGuard<TermPositions> postings(reader->termPositions());
    while (terms->next()) {
        std::string list;
        postings->seek(terms.get());
        TermDocs* docs = postings->asTermDocs();
        while (docs->next()) {
            list += " " + std::to_string(live[static_cast<size_t>(docs->doc())]);
            for (int32_t p = docs->freq(); p > 0; --p) {
                list += ":" + std::to_string(postings->nextPosition());
            }
        }
        if (!list.empty()) {
            const Term* term = terms->term(false);
            std::string text;
            for (TCHAR unit : std::u16string(term->text(), term->textLength())) {
                text += unit < 0x80 ? std::string(1, static_cast<char>(unit))
                                    : "\\u" + std::to_string(unit);
            }
            out += testsupport::narrow(term->field()) + ":" + text + list + "\n";
        }
    }
    postings->close();
    terms->close();
    return out;
}

// Merges every input of `inputs` into `name` of `directory` on `threads` threads, cutting ranges of
// any size, copying the postings of inputs without deletions as bytes unless not `copy`, and
// packs it when `compound`; the merged segment's files by extension.
std::map<std::u16string, testsupport::Bytes> mergeInto(store::RAMDirectory* inputs,
                                                       store::RAMDirectory* directory,
                                                       const std::u16string& name, int32_t threads,
                                                       bool compound, int32_t* count,
                                                       int32_t* ranges, bool copy = true) {
    SegmentInfos infos;
    infos.read(inputs);
    RefGuard<SegmentMerger> merger(new SegmentMerger(directory, name, 128, compound));
    merger->setThreads(threads, 1);
    merger->setCopyPostings(copy);
    for (int32_t i = 0; i < infos.size(); ++i) {
        merger->add(new SegmentReader(infos.info(i)));
    }
    *count = merger->merge();
    *ranges = merger->termRanges();
    merger->closeReaders();
    if (compound) {
        std::vector<std::u16string> packed;
        merger->createCompoundFile(name + u".cfs", packed);
    }
    std::map<std::u16string, testsupport::Bytes> files;
    for (const std::u16string& file : directory->fileNames()) {
        if (file.compare(0, name.size() + 1, name + u".") == 0) {
            files[file.substr(name.size())] = testsupport::readFileBytes(directory, file);
        }
    }
    return files;
}

// Expects the same files with the same bytes in both.
void expectSameFiles(const std::map<std::u16string, testsupport::Bytes>& expected,
                     const std::map<std::u16string, testsupport::Bytes>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (const auto& file : expected) {
        SCOPED_TRACE(testsupport::narrow(file.first));
        ASSERT_EQ(1u, actual.count(file.first));
        EXPECT_TRUE(file.second == actual.at(file.first));
    }
}

// Many distinct words sharing a long prefix: the dictionary's index terms, where ranges are
// cut, differ only in their last code units.
std::u16string prefixed(int32_t n) {
    return u"sharedprefixsharedprefixsharedprefix" + u16(std::to_string(n / 7)) +
           std::u16string(1, static_cast<char16_t>(u'a' + n % 7));
}

// Words beyond the basic plane (surrogate pairs) and next to it, sorted by code unit.
std::u16string astral(int32_t n) {
    std::u16string word = u"x";
    word += static_cast<char16_t>(0xD800 + n % 3);
    word += static_cast<char16_t>(0xDC00 + n % 5);
    if (n % 4 == 0) {
        word += static_cast<char16_t>(0xFFFD);
    }
    word += u16(std::to_string(n % 97));
    return word;
}

const MergeCase cases[] = {
    {"deletions, one input wholly deleted",
     {40, 30, 50, 20},
     [](int32_t, int32_t, int32_t g, Document& doc) {
         add(doc, u"id", u"d" + u16(std::to_string(g)), Keyword);
         add(doc, u"body",
             u"w" + u16(std::to_string(g % 13)) + u" all w" + u16(std::to_string(g % 29)), Text);
     },
     [](int32_t s, int32_t d) { return s == 1 || d % 3 == 0; },
     4,
     true},
    {"vectors of every kind on some fields, no norms, binary stored fields",
     {25, 25, 25},
     [](int32_t s, int32_t d, int32_t g, Document& doc) {
         const std::u16string words = u"v" + u16(std::to_string(g % 11)) + u" v" +
                                      u16(std::to_string(g % 5)) + u" v" +
                                      u16(std::to_string(g % 11));
         add(doc, u"id", u"d" + u16(std::to_string(g)), Keyword);
         add(doc, u"po", words, Text | Field::TermVectorWithPositionsOffsets);
         add(doc, u"p", words, Text | Field::TermVectorWithPositions);
         if (s != 1) {
             add(doc, u"o", words, Text | Field::TermVectorWithOffsets);
         }
         if (d % 2 == 0) {
             add(doc, u"plain", words, Text | Field::TermVectorYes);
         }
         Field* bare = new Field(u"bare", words.c_str(), Text);
         bare->setOmitNorms(true);
         doc.add(bare);
         const std::string bytes = std::string("\0\xff", 2) + std::to_string(g);
         doc.add(new Field(u"bin",
                           new jstreams::StringReader<char>(
                               bytes.data(), static_cast<int32_t>(bytes.size()), true),
                           Field::StoreYes));
     },
     [](int32_t, int32_t d) { return d % 5 == 2; },
     2,
     true},
    {"fields numbered differently, one field in one input only, empty and one-document inputs",
     {30, 0, 1, 30, 1, 0, 30},
     [](int32_t s, int32_t, int32_t g, Document& doc) {
         const std::u16string word = u"t" + u16(std::to_string(g % 17));
         // Each input adds its fields in another order.
         if (s % 2 == 0) {
             add(doc, u"a", word, StoredText);
             add(doc, u"b", word + u" b", Text | Field::TermVectorYes);
         } else {
             add(doc, u"b", word + u" b", Text);
             add(doc, u"a", word, StoredText | Field::TermVectorWithPositions);
         }
         if (s == 3) {
             add(doc, u"only", u"here " + word, Text | Field::TermVectorWithOffsets);
         }
         add(doc, u"note", u"unindexed", Field::StoreYes | Field::IndexNo);
     },
     [](int32_t s, int32_t d) { return s == 6 && d < 30; },
     2,
     true},
    {"one term in every document among a few others",
     {300, 200, 300},
     [](int32_t, int32_t d, int32_t g, Document& doc) {
         add(doc, u"body",
             u"every every w" + u16(std::to_string(g % 50)) + (d % 2 == 0 ? u" every" : u""), Text);
     },
     [](int32_t s, int32_t d) { return s == 1 && d % 7 == 0; },
     2,
     true},
    {"very many tiny terms",
     {400, 300},
     [](int32_t, int32_t, int32_t g, Document& doc) {
         std::u16string body;
         for (int32_t i = 0; i < 6; ++i) {
             body += u"k" + u16(std::to_string(g * 6 + i)) + u" ";
         }
         add(doc, u"body", body, Text);
     },
     nullptr,
     1,
     true},
    {"terms beyond the basic plane and long shared prefixes",
     {60, 60, 60},
     [](int32_t, int32_t, int32_t g, Document& doc) {
         add(doc, u"body",
             prefixed(g) + u" " + prefixed(g + 3) + u" " + astral(g) + u" " + astral(g * 7),
             Text | Field::TermVectorWithPositionsOffsets);
         add(doc, u"key", astral(g), Keyword);
     },
     [](int32_t s, int32_t d) { return s == 2 && d % 4 == 1; },
     1,
     true},
    {"more threads than terms",
     {2, 1, 2},
     [](int32_t, int32_t d, int32_t, Document& doc) {
         add(doc, u"body", d == 0 ? u"x" : u"x y", Text);
     },
     nullptr,
     1,
     true},
};

// A row's description as a test name: its letters and digits.
std::string testName(const char* description) {
    std::string name;
    for (const char* p = description; *p != 0; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += *p;
        }
    }
    return name;
}

class MergerThreadsTest : public ::testing::TestWithParam<size_t> {};

// Whatever the inputs, 2, 3, 8 and 16 threads write the files of one, packed or not, and the
// merged segment reads as its inputs do.
TEST_P(MergerThreadsTest, SeveralThreadsWriteTheBytesOfOneAndReadAsTheInputs) {
    const MergeCase& c = cases[GetParam()];
    RefGuard<store::RAMDirectory> directory(new store::RAMDirectory());
    buildInputs(directory.get(), c);
    std::string expected;
    {
        RefGuard<IndexReader> inputs(IndexReader::open(directory.get()));
        expected = describe(inputs.get());
        inputs->close();
    }
    const std::u16string name = u"_m";
    for (bool compound : {false, true}) {
        SCOPED_TRACE(compound ? "compound" : "plain");
        int32_t count = 0;
        int32_t ranges = 0;
        RefGuard<store::RAMDirectory> first(new store::RAMDirectory());
        const auto one =
            mergeInto(directory.get(), first.get(), name, 1, compound, &count, &ranges);
        EXPECT_EQ(1, ranges);
        bool cut = false;
        for (int32_t threads : {2, 3, 8, 16}) {
            SCOPED_TRACE(threads);
            int32_t countHere = 0;
            RefGuard<store::RAMDirectory> output(new store::RAMDirectory());
            const auto written = mergeInto(directory.get(), output.get(), name, threads, compound,
                                           &countHere, &ranges);
            cut = cut || ranges > 1;
            EXPECT_EQ(count, countHere);
            expectSameFiles(one, written);
            if (threads == 16) {
                SegmentInfo info(name, countHere, output.get());
                RefGuard<SegmentReader> reader(new SegmentReader(&info));
                EXPECT_EQ(expected, describe(reader.get()));
                reader->close();
            }
        }
        EXPECT_EQ(c.cuts, cut);
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, MergerThreadsTest, ::testing::Range<size_t>(0, std::size(cases)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return testName(cases[info.param].name);
                         });

// The files of a merge that copies the postings of inputs without deletions as bytes are
// those of one that reads every posting and writes it anew, on one thread and on several,
// inputs with deletions (read) beside ones without (copied) in the same terms included.
TEST_P(MergerThreadsTest, CopiedPostingsWriteTheBytesOfDecodedOnes) {
    const MergeCase& c = cases[GetParam()];
    RefGuard<store::RAMDirectory> directory(new store::RAMDirectory());
    buildInputs(directory.get(), c);
    for (int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        int32_t count = 0;
        int32_t ranges = 0;
        RefGuard<store::RAMDirectory> decodedInto(new store::RAMDirectory());
        const auto decoded = mergeInto(directory.get(), decodedInto.get(), u"_m", threads, false,
                                       &count, &ranges, false);
        RefGuard<store::RAMDirectory> copiedInto(new store::RAMDirectory());
        const auto copied = mergeInto(directory.get(), copiedInto.get(), u"_m", threads, false,
                                      &count, &ranges, true);
        expectSameFiles(decoded, copied);
    }
}

// Postings naming a document outside their segment fail a merge with the error reading
// them reports, whether the merge copies postings or not.
TEST(MergerCopiedPostings, PostingsOutsideTheirSegmentFailAsWhenRead) {
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copied" : "read");
        RefGuard<store::RAMDirectory> directory(new store::RAMDirectory());
        analysis::WhitespaceAnalyzer analyzer;
        {
            RefGuard<IndexWriter> writer(new IndexWriter(directory.get(), &analyzer, true));
            writer->setUseCompoundFile(false);
            for (const char16_t* body : {u"a b", u"b"}) {
                Document doc;
                add(doc, u"body", body, Text);
                writer->addDocument(&doc);
            }
            writer->close();
        }
        SegmentInfos infos;
        infos.read(directory.get());
        ASSERT_EQ(1, infos.size());
        const std::u16string frq = infos.info(0)->name + u".frq";
        // body:a in document 0, body:b in documents 0 and 1; a's entry becomes document 2.
        testsupport::Bytes bytes = testsupport::readFileBytes(directory.get(), frq);
        ASSERT_EQ((testsupport::Bytes{0x01, 0x01, 0x03}), bytes);
        bytes[0] = 0x05;
        testsupport::writeFileBytes(directory.get(), frq, bytes);
        RefGuard<store::RAMDirectory> output(new store::RAMDirectory());
        RefGuard<SegmentMerger> merger(new SegmentMerger(output.get(), u"_m", 128, false));
        merger->setCopyPostings(copy);
        merger->add(new SegmentReader(infos.info(0)));
        VORNIX_EXPECT_ERROR(merger->merge(), ErrorIo,
                            "postings hold a document number outside the segment");
        merger->closeReaders();
    }
}

// Terms whose first four code units tie (texts of four units and fewer, long shared starts)
// come out of a merge once each, in code-unit order.
TEST(MergerTermOrder, TermsWithTiedStartsMergeInCodeUnitOrder) {
    const std::vector<std::u16string> texts = {u"a",
                                               u"ab",
                                               u"abc",
                                               u"abcd",
                                               u"abcde",
                                               u"abcdf",
                                               u"abcdefgh",
                                               u"abcdefgi",
                                               u"abcdefghi",
                                               u"b",
                                               u"bcd\u00E9",
                                               u"bcdz",
                                               u"\uFFFF\uFFFF\uFFFF\uFFFF",
                                               u"\uFFFF\uFFFF\uFFFF",
                                               u"zzzz"};
    const MergeCase c{"tied keys",
                      {7, 5, 6},
                      [&texts](int32_t s, int32_t d, int32_t, Document& doc) {
                          const std::u16string& text =
                              texts[static_cast<size_t>(s * 5 + d * 3) % texts.size()];
                          add(doc, u"k", text, Keyword);
                      },
                      nullptr,
                      128,
                      false};
    RefGuard<store::RAMDirectory> directory(new store::RAMDirectory());
    buildInputs(directory.get(), c);
    std::vector<std::u16string> expected;
    for (int32_t s = 0; s < 3; ++s) {
        for (int32_t d = 0; d < c.sizes[static_cast<size_t>(s)]; ++d) {
            expected.push_back(texts[static_cast<size_t>(s * 5 + d * 3) % texts.size()]);
        }
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    int32_t count = 0;
    int32_t ranges = 0;
    RefGuard<store::RAMDirectory> output(new store::RAMDirectory());
    mergeInto(directory.get(), output.get(), u"_m", 1, false, &count, &ranges);
    SegmentInfo info(u"_m", count, output.get());
    RefGuard<SegmentReader> reader(new SegmentReader(&info));
    RefGuard<TermEnum> terms(reader->terms());
    std::vector<std::u16string> merged;
    while (terms->next()) {
        const Term* term = terms->term(false);
        merged.emplace_back(term->text(), static_cast<size_t>(term->textLength()));
    }
    terms->close();
    reader->close();
    EXPECT_EQ(expected, merged);
}

// Restores thread starts when a test that refuses them ends.
struct ThreadStartsRefused {
    explicit ThreadStartsRefused(int32_t after) { SegmentMerger::failThreadStartsAfter(after); }
    ~ThreadStartsRefused() { SegmentMerger::failThreadStartsAfter(-1); }
};

// A merge on eight threads whose helper threads cannot all start goes on with those that
// did, or on the calling thread alone, and writes the files of one thread.
TEST(MergerThreadStarts, AMergeGoesOnWithTheThreadsThatStart) {
    const MergeCase& c = cases[0];
    RefGuard<store::RAMDirectory> directory(new store::RAMDirectory());
    buildInputs(directory.get(), c);
    int32_t count = 0;
    int32_t ranges = 0;
    RefGuard<store::RAMDirectory> first(new store::RAMDirectory());
    const auto one = mergeInto(directory.get(), first.get(), u"_m", 1, true, &count, &ranges);
    for (int32_t starts : {0, 1, 2, 5}) {
        SCOPED_TRACE(starts);
        ThreadStartsRefused refused(starts);
        int32_t countHere = 0;
        RefGuard<store::RAMDirectory> output(new store::RAMDirectory());
        std::map<std::u16string, testsupport::Bytes> written;
        ASSERT_NO_THROW(written = mergeInto(directory.get(), output.get(), u"_m", 8, true,
                                            &countHere, &ranges));
        EXPECT_LT(1, ranges);
        EXPECT_EQ(count, countHere);
        expectSameFiles(one, written);
    }
}

// Enough postings for a writer's merges to cut their terms (ranges of at least 256 KiB):
// documents of `tokens` words over a skewed vocabulary, an id, and vectors in some.
void addDocuments(IndexWriter* writer, int32_t first, int32_t count, int32_t tokens = 60) {
    for (int32_t g = first; g < first + count; ++g) {
        Document doc;
        std::u16string body;
        for (int32_t i = 0; i < tokens; ++i) {
            const uint32_t word = (static_cast<uint32_t>(g) * 2654435761u + i * 40503u) % 5000u;
            body += u"w" + u16(std::to_string(word % (1 + word % 700))) + u" ";
        }
        add(doc, u"id", u"d" + u16(std::to_string(g)), Keyword);
        add(doc, u"body", body, Text);
        if (g % 9 == 0) {
            add(doc, u"tv", body.substr(0, 60), Text | Field::TermVectorWithPositionsOffsets);
        }
        writer->addDocument(&doc);
    }
}

// Every file of the directory but the catalogue (which holds the time it was made).
std::map<std::u16string, testsupport::Bytes> indexFiles(store::Directory* directory) {
    std::map<std::u16string, testsupport::Bytes> files;
    for (const std::u16string& file : directory->fileNames()) {
        if (file != u"segments") {
            files[file] = testsupport::readFileBytes(directory, file);
        }
    }
    return files;
}

// One writer's work on a fresh index, with the merge threads it is given.
struct WriterCase {
    const char* name;
    std::function<void(IndexWriter* writer, store::Directory* directory)> run;
};

// Adds `segments` committed segments of `perSegment` documents each, the ids from `first`.
void addSegments(IndexWriter* writer, int32_t first, int32_t segments, int32_t perSegment) {
    for (int32_t s = 0; s < segments; ++s) {
        addDocuments(writer, first + s * perSegment, perSegment);
        writer->commit();
    }
}

// Deletes the documents whose number `pick` takes, through a reader of the directory.
void deleteDocuments(store::Directory* directory, const std::function<bool(int32_t)>& pick) {
    RefGuard<IndexReader> reader(IndexReader::open(directory));
    for (int32_t d = 0; d < reader->maxDoc(); ++d) {
        if (pick(d)) {
            reader->deleteDocument(d);
        }
    }
    reader->close();
}

// A new index of `segments` committed segments of `perSegment` documents, the ids from
// 10000, made with the writer's analyzer. Caller releases it.
store::RAMDirectory* otherIndex(IndexWriter* writer, int32_t segments, int32_t perSegment) {
    RefGuard<store::RAMDirectory> other(new store::RAMDirectory());
    RefGuard<IndexWriter> source(new IndexWriter(other.get(), writer->getAnalyzer(), true));
    addSegments(source.get(), 10000, segments, perSegment);
    source->close();
    return other.take();
}

const WriterCase writerCases[] = {
    {"optimize over deletions, mergeFactor 3",
     [](IndexWriter* writer, store::Directory* directory) {
         writer->setMergeFactor(3);
         addSegments(writer, 0, 5, 900);
         writer->close();
         deleteDocuments(directory, [](int32_t d) { return d % 4 == 1 || (d >= 900 && d < 1800); });
         RefGuard<IndexWriter> again(new IndexWriter(directory, writer->getAnalyzer(), false));
         again->setMergeThreads(writer->getMergeThreads());
         again->setMergeFactor(3);
         again->optimize();
         again->close();
     }},
    {"addIndexes of readers beside the own segment",
     [](IndexWriter* writer, store::Directory*) {
         RefGuard<store::RAMDirectory> other(otherIndex(writer, 3, 800));
         addSegments(writer, 0, 2, 800);
         deleteDocuments(other.get(), [](int32_t d) { return d % 5 == 0; });
         RefGuard<IndexReader> reader(IndexReader::open(other.get()));
         IndexReader* readers[] = {reader.get(), nullptr};
         writer->addIndexes(readers);
         reader->close();
         writer->close();
     }},
    {"addIndexes of a segment's reader with deletions not yet written",
     [](IndexWriter* writer, store::Directory*) {
         RefGuard<store::RAMDirectory> other(otherIndex(writer, 2, 1500));
         {
             RefGuard<IndexWriter> source(
                 new IndexWriter(other.get(), writer->getAnalyzer(), false));
             source->optimize();
             source->close();
         }
         addSegments(writer, 0, 1, 1500);
         RefGuard<IndexReader> reader(IndexReader::open(other.get()));
         for (int32_t d = 0; d < reader->maxDoc(); d += 3) {
             reader->deleteDocument(d);
         }
         IndexReader* readers[] = {reader.get(), nullptr};
         writer->addIndexes(readers);
         writer->close();
         reader->close();
     }},
    {"addIndexes of directories",
     [](IndexWriter* writer, store::Directory*) {
         RefGuard<store::RAMDirectory> other(otherIndex(writer, 2, 1200));
         addSegments(writer, 0, 2, 1200);
         store::Directory* directories[] = {other.get(), nullptr};
         writer->addIndexes(directories);
         writer->close();
     }},
    {"the count policy's merges with mergeFactor 2 and maxMergeDocs at a level",
     [](IndexWriter* writer, store::Directory*) {
         writer->setMergeFactor(2);
         writer->setMaxBufferedDocs(750);
         writer->setMaxMergeDocs(3000);
         addDocuments(writer, 0, 6000, 120);
         writer->close();
     }},
    {"runs merged into one at the end",
     [](IndexWriter* writer, store::Directory*) {
         for (int32_t r = 0; r < 4; ++r) {
             IndexWriter::DocumentRun* run = writer->openRun();
             for (int32_t g = r * 800; g < (r + 1) * 800; ++g) {
                 Document doc;
                 add(doc, u"id", u"d" + u16(std::to_string(g)), Keyword);
                 std::u16string body;
                 for (int32_t i = 0; i < 60; ++i) {
                     body += u"w" + u16(std::to_string((g * 31 + i * 17) % 900)) + u" ";
                 }
                 add(doc, u"body", body, Text);
                 writer->addDocument(run, &doc);
             }
             writer->closeRun(run);
         }
         writer->mergeNewSegments();
         writer->close();
     }},
};

class MergerThreadsWriterTest : public ::testing::TestWithParam<size_t> {};

// A writer merging on 2, 3, 8 or 16 threads leaves the files one thread leaves.
TEST_P(MergerThreadsWriterTest, WritersOnSeveralMergeThreadsLeaveTheFilesOfOne) {
    const WriterCase& c = writerCases[GetParam()];
    analysis::WhitespaceAnalyzer analyzer;
    std::map<std::u16string, testsupport::Bytes> expected;
    for (int32_t threads : {1, 2, 3, 8, 16}) {
        SCOPED_TRACE(threads);
        RefGuard<store::RAMDirectory> directory(new store::RAMDirectory());
        {
            RefGuard<IndexWriter> writer(new IndexWriter(directory.get(), &analyzer, true));
            writer->setMergeThreads(threads);
            writer->setUseCompoundFile(GetParam() % 2 == 0);
            c.run(writer.get(), directory.get());
        }
        IndexChecker checker(directory.get());
        EXPECT_TRUE(checker.check().isSound());
        auto files = indexFiles(directory.get());
        if (threads == 1) {
            expected = std::move(files);
            continue;
        }
        ASSERT_EQ(expected.size(), files.size());
        for (const auto& file : expected) {
            SCOPED_TRACE(testsupport::narrow(file.first));
            ASSERT_EQ(1u, files.count(file.first));
            EXPECT_TRUE(file.second == files.at(file.first));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, MergerThreadsWriterTest,
                         ::testing::Range<size_t>(0, std::size(writerCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return testName(writerCases[info.param].name);
                         });

// The ids a reader of the directory's last commit finds, in document order.
std::vector<std::u16string> committedIds(store::Directory* directory) {
    RefGuard<IndexReader> reader(IndexReader::open(directory));
    std::vector<std::u16string> ids;
    for (int32_t d = 0; d < reader->maxDoc(); ++d) {
        if (!reader->isDeleted(d)) {
            std::unique_ptr<Document> doc(reader->document(d));
            ids.push_back(doc->get(u"id"));
        }
    }
    reader->close();
    return ids;
}

// The files of the directory that belong to no segment of its catalogue and are not waiting
// in "deletable": what a failed merge left behind. Before the next commit, a catalogue or
// list of leftovers refused while being written may remain under its ".new" name (the next
// commit writes it again).
std::vector<std::u16string> strayFiles(store::Directory* directory, bool afterCommit) {
    SegmentInfos infos;
    infos.read(directory);
    const std::vector<std::u16string> deletable = SegmentInfos::readDeletable(directory);
    std::vector<std::u16string> stray;
    for (const std::u16string& file : directory->fileNames()) {
        if (file == u"segments" || file == u"deletable" || file.find(u".lock") != file.npos ||
            (file.find(u".new") != file.npos && !afterCommit) ||
            std::find(deletable.begin(), deletable.end(), file) != deletable.end()) {
            continue;
        }
        bool listed = false;
        for (int32_t i = 0; i < infos.size(); ++i) {
            const std::u16string& name = infos.info(i)->name;
            listed = listed || file.compare(0, name.size() + 1, name + u".") == 0;
        }
        if (!listed) {
            stray.push_back(file);
        }
    }
    return stray;
}

// An optimize on four threads refused a write (or a file) at each of its steps in turn: the
// last commit reads whole, the merge's partial files are gone, and the same writer then
// optimizes and goes on adding.
TEST(MergerThreadsWriterFaults, AWriteRefusedAtEachStepOfAThreadedOptimizeLosesNothing) {
    analysis::WhitespaceAnalyzer analyzer;
    RefGuard<store::RAMDirectory> base(new store::RAMDirectory());
    {
        RefGuard<IndexWriter> writer(new IndexWriter(base.get(), &analyzer, true));
        writer->setUseCompoundFile(true);
        addSegments(writer.get(), 0, 3, 1200);
        writer->close();
    }
    deleteDocuments(base.get(), [](int32_t d) { return d % 7 == 3; });
    const std::vector<std::u16string> ids = committedIds(base.get());
    // Copies the base index into a directory of its own.
    auto copyOfBase = [&]() -> store::RAMDirectory* {
        RefGuard<store::RAMDirectory> copy(new store::RAMDirectory());
        for (const std::u16string& file : base->fileNames()) {
            testsupport::writeFileBytes(copy.get(), file,
                                        testsupport::readFileBytes(base.get(), file));
        }
        return copy.take();
    };
    constexpr uint32_t Refused =
        testsupport::FaultyDirectory::Create | testsupport::FaultyDirectory::Write;
    int32_t steps = 0;
    {
        RefGuard<store::RAMDirectory> copy(copyOfBase());
        RefGuard<testsupport::FaultyDirectory> faulty(new testsupport::FaultyDirectory(copy.get()));
        RefGuard<IndexWriter> writer(new IndexWriter(faulty.get(), &analyzer, false));
        writer->setMergeThreads(4);
        faulty->failAt(1000000, testsupport::FaultyDirectory::Mode::Fail, Refused);
        writer->optimize();
        steps = faulty->operationCount();
        writer->close();
    }
    ASSERT_GT(steps, 20);
    // Every one of the first steps and the last ones, and some forty spread between.
    std::vector<int32_t> picks;
    for (int32_t n = 1; n <= steps; ++n) {
        if (n <= 12 || n > steps - 6 || n % (steps / 40 + 1) == 0) {
            picks.push_back(n);
        }
    }
    for (int32_t n : picks) {
        SCOPED_TRACE(n);
        RefGuard<store::RAMDirectory> copy(copyOfBase());
        RefGuard<testsupport::FaultyDirectory> faulty(new testsupport::FaultyDirectory(copy.get()));
        RefGuard<IndexWriter> writer(new IndexWriter(faulty.get(), &analyzer, false));
        writer->setMergeThreads(4);
        faulty->failAt(n, testsupport::FaultyDirectory::Mode::Fail, Refused);
        bool failed = false;
        try {
            writer->optimize();
        } catch (const KavrelError& e) {
            failed = true;
            EXPECT_EQ(ErrorIo, e.number()) << e.narrowMessage();
        }
        EXPECT_TRUE(failed);
        EXPECT_TRUE(faulty->faulted());
        EXPECT_EQ(ids, committedIds(copy.get()));
        EXPECT_EQ(std::vector<std::u16string>(), strayFiles(copy.get(), false));
        {
            IndexChecker checker(copy.get());
            EXPECT_TRUE(checker.check().isSound());
        }
        faulty->failAt(0);
        writer->optimize();
        addDocuments(writer.get(), 50000, 1, 3);
        writer->close();
        std::vector<std::u16string> after = committedIds(copy.get());
        ASSERT_EQ(ids.size() + 1, after.size());
        after.pop_back();
        EXPECT_EQ(ids, after);
        EXPECT_EQ(std::vector<std::u16string>(), strayFiles(copy.get(), true));
    }
}

// Three runs closed last to first enter with one commit, which gives their packed files
// their compound names before it writes the catalogue. Any step of that refused (a create,
// write, rename, sync or delete): the last commit reads whole, no run whose closeRun
// returned is lost, no file of the runs is left after the close, and the writer goes on.
TEST(MergerThreadsWriterFaults, RunsEnteringTogetherRefusedAtEachStepLeaveTheLastCommitWhole) {
    analysis::WhitespaceAnalyzer analyzer;
    for (int32_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 200);
        RefGuard<store::RAMDirectory> inner(new store::RAMDirectory());
        RefGuard<testsupport::FaultyDirectory> faulty(
            new testsupport::FaultyDirectory(inner.get()));
        RefGuard<IndexWriter> writer(new IndexWriter(faulty.get(), &analyzer, true));
        writer->setUseCompoundFile(true);
        addDocuments(writer.get(), 0, 5, 4);
        writer->commit();
        const std::vector<std::u16string> ids = committedIds(inner.get());
        IndexWriter::DocumentRun* runs[3];
        for (int32_t r = 0; r < 3; ++r) {
            runs[r] = writer->openRun();
            for (int32_t g = 100 * (r + 1); g < 100 * (r + 1) + 4; ++g) {
                Document doc;
                add(doc, u"id", u"d" + u16(std::to_string(g)), Keyword);
                add(doc, u"body", u"run words", Text);
                writer->addDocument(runs[r], &doc);
            }
        }
        writer->closeRun(runs[2]);
        writer->closeRun(runs[1]);
        faulty->failAt(n);
        bool failed = false;
        try {
            writer->closeRun(runs[0]);
        } catch (const KavrelError& e) {
            failed = true;
            EXPECT_EQ(ErrorIo, e.number()) << e.narrowMessage();
        }
        const bool faulted = faulty->faulted();
        faulty->failAt(0);
        if (!failed) {
            EXPECT_FALSE(faulted);
            EXPECT_EQ(ids.size() + 12, committedIds(inner.get()).size());
            writer->close();
            break;
        }
        // What was committed stays first. A refusal while the first run was written drops
        // that run alone; one in the commit drops the first run, and the two whose closeRun
        // had returned wait (their files with them) and enter at the close; one after the
        // new catalogue was in place (deleting leftovers) keeps all three.
        const std::vector<std::u16string> now = committedIds(inner.get());
        ASSERT_GE(now.size(), ids.size());
        EXPECT_TRUE(std::equal(ids.begin(), ids.end(), now.begin()));
        const size_t added = now.size() - ids.size();
        EXPECT_TRUE(added == 0 || added == 8 || added == 12) << added;
        if (added != 0) {
            EXPECT_EQ(std::vector<std::u16string>(), strayFiles(inner.get(), false));
        }
        {
            IndexChecker checker(inner.get());
            EXPECT_TRUE(checker.check().isSound());
        }
        addDocuments(writer.get(), 500, 2, 4);
        writer->close();
        EXPECT_EQ(now.size() + 2 + (added == 0 ? 8 : 0), committedIds(inner.get()).size());
        EXPECT_EQ(std::vector<std::u16string>(), strayFiles(inner.get(), true));
    }
}

}  // namespace
}  // namespace index
}  // namespace vornix

namespace vornix {
namespace index {
namespace {

// A segment whose postings or dictionary took one damaged byte merges as the decoding merge
// merges it, on one thread and on several: both fail, or both write the same bytes (but for
// positions left in a longer form than needed, which the copy keeps); nothing crashes.
TEST(MergerCopiedPostings, DamagedBytesMergeAsWhenRead) {
    RefGuard<store::RAMDirectory> pristine(new store::RAMDirectory());
    analysis::WhitespaceAnalyzer analyzer;
    {
        RefGuard<IndexWriter> writer(new IndexWriter(pristine.get(), &analyzer, true));
        writer->setUseCompoundFile(false);
        for (int32_t d = 0; d < 40; ++d) {
            std::u16string body = u"a";
            for (int32_t k = 0; k < d % 3; ++k) {
                body += u" a b";
            }
            if (d % 5 == 0) {
                body += u" c";
            }
            Document doc;
            add(doc, u"body", body, Text);
            writer->addDocument(&doc);
        }
        writer->optimize();
        writer->close();
    }
    SegmentInfos infos;
    infos.read(pristine.get());
    ASSERT_EQ(1, infos.size());
    const std::u16string segment = infos.info(0)->name;
    for (const char16_t* extension : {u".frq", u".prx", u".tis"}) {
        const testsupport::Bytes original =
            testsupport::readFileBytes(pristine.get(), segment + extension);
        for (size_t at = 0; at < original.size(); ++at) {
            for (uint8_t value : {uint8_t(0x00), uint8_t(0x01), uint8_t(0x7F), uint8_t(0x80),
                                  uint8_t(0xFF), uint8_t(original[at] ^ 0x02)}) {
                const bool overlong = std::u16string(extension) == u".prx" && value >= 0x80 &&
                                      at + 1 < original.size() && original[at + 1] == 0;
                if (value == original[at] || overlong) {
                    continue;
                }
                RefGuard<store::RAMDirectory> damaged(new store::RAMDirectory());
                for (const std::u16string& file : pristine->fileNames()) {
                    testsupport::writeFileBytes(damaged.get(), file,
                                                testsupport::readFileBytes(pristine.get(), file));
                }
                testsupport::Bytes bytes = original;
                bytes[at] = value;
                testsupport::writeFileBytes(damaged.get(), segment + extension, bytes);
                for (int32_t threads : {1, 4}) {
                    std::map<std::u16string, testsupport::Bytes> results[2];
                    std::string failures[2];
                    for (int copy = 0; copy < 2; ++copy) {
                        RefGuard<store::RAMDirectory> into(new store::RAMDirectory());
                        int32_t count = 0;
                        int32_t ranges = 0;
                        try {
                            results[copy] = mergeInto(damaged.get(), into.get(), u"_m", threads,
                                                      false, &count, &ranges, copy == 1);
                        } catch (const KavrelError& e) {
                            failures[copy] = std::string("failed: ") + e.what();
                        }
                    }
                    const std::string where = testsupport::narrow(extension) + " byte " +
                                              std::to_string(at) + " = " + std::to_string(value) +
                                              ", threads " + std::to_string(threads);
                    EXPECT_EQ(failures[0].empty(), failures[1].empty())
                        << where << ": read " << failures[0] << ", copied " << failures[1];
                    if (failures[0].empty() && failures[1].empty()) {
                        EXPECT_TRUE(results[0] == results[1]) << where << ": the files differ";
                    }
                }
            }
        }
    }
}

// A merge refused memory at any allocation on its thread fails with bad_alloc or an error,
// and its term cursors are given back without touching freed memory (shown by a memory
// checker build).
TEST(MergerCopiedPostings, AllocationRefusedAnywhereInAMergeFailsCleanly) {
    RefGuard<store::RAMDirectory> inputs(new store::RAMDirectory());
    analysis::WhitespaceAnalyzer analyzer;
    {
        RefGuard<IndexWriter> writer(new IndexWriter(inputs.get(), &analyzer, true));
        writer->setUseCompoundFile(false);
        writer->setMaxBufferedDocs(10);
        writer->setMergeFactor(100);
        for (int32_t d = 0; d < 30; ++d) {
            Document doc;
            add(doc, u"body", d % 2 == 0 ? u"a b c" : u"b d", Text);
            writer->addDocument(&doc);
        }
        writer->close();
    }
    SegmentInfos infos;
    infos.read(inputs.get());
    ASSERT_GE(infos.size(), 2);
    bool completed = false;
    int64_t faults = 0;
    for (int64_t n = 1; !completed && n < 100000; ++n) {
        RefGuard<store::RAMDirectory> output(new store::RAMDirectory());
        RefGuard<SegmentMerger> merger(new SegmentMerger(output.get(), u"_m", 128, false));
        for (int32_t i = 0; i < infos.size(); ++i) {
            merger->add(new SegmentReader(infos.info(i)));
        }
        testsupport::failAllocationAt(n);
        try {
            merger->merge();
            completed = !testsupport::allocationFaulted();
        } catch (const std::bad_alloc&) {
        } catch (const KavrelError&) {
        }
        testsupport::failAllocationAt(0);
        merger->closeReaders();
        faults = n;
    }
    EXPECT_TRUE(completed);
    // Allocations enough to reach the copied postings.
    EXPECT_GT(faults, 100);
}
}  // namespace
}  // namespace index
}  // namespace vornix
