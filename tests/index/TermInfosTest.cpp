// The term dictionary: the ".tis"/".tii" layout, lookups through the sparse index, older
// formats, damaged files and concurrent readers.
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/DamagedFiles.h"
#include "support/FileBytes.h"
#include "support/TestSeed.h"
#include "vornix/index/FieldInfos.h"
#include "vornix/index/SegmentTermEnum.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermInfosReader.h"
#include "vornix/index/TermInfosWriter.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

using vornix::index::FieldInfos;
using vornix::index::SegmentTermEnum;
using vornix::index::Term;
using vornix::index::TermInfo;
using vornix::index::TermInfosReader;
using vornix::index::TermInfosWriter;
using vornix::store::RAMDirectory;
using vornix::testsupport::Bytes;
using vornix::testsupport::readFileBytes;
using vornix::testsupport::writeFileBytes;

namespace {

struct Entry {
    const char16_t* field;
    const char16_t* text;
    int32_t docFreq;
    int64_t freqPointer;
    int64_t proxPointer;
    int32_t skipOffset;
};

// Two fields; apply reaches the skip interval (16), zoo stays below it; zoom shares zoo's
// prefix although its field differs.
const Entry SmallDictionary[] = {
    {u"a", u"apple", 1, 0, 0, 0},
    {u"a", u"apply", 16, 10, 20, 5},
    {u"a", u"zoo", 15, 300, 400, 0},
    {u"b", u"zoom", 1, 301, 401, 0},
};

const Bytes SmallTis = {
    0xFF, 0xFF, 0xFF, 0xFE,                          // format -2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04,  // 4 terms
    0x00, 0x00, 0x00, 0x02,                          // index interval 2
    0x00, 0x00, 0x00, 0x10,                          // skip interval 16
    // 20: a:apple
    0x00, 0x05, 0x61, 0x70, 0x70, 0x6C, 0x65,  // prefix 0, suffix "apple"
    0x00, 0x01, 0x00, 0x00,                    // field 0, docFreq 1, freq +0, prox +0
    // 31: a:apply
    0x04, 0x01, 0x79,              // prefix 4, suffix "y"
    0x00, 0x10, 0x0A, 0x14, 0x05,  // field 0, docFreq 16, freq +10, prox +20, skip 5
    // 39: a:zoo
    0x00, 0x03, 0x7A, 0x6F, 0x6F,        // prefix 0, suffix "zoo"
    0x00, 0x0F, 0xA2, 0x02, 0xFC, 0x02,  // field 0, docFreq 15, freq +290, prox +380
    // 50: b:zoom
    0x03, 0x01, 0x6D,        // prefix 3 across the field change, suffix "m"
    0x01, 0x01, 0x01, 0x01,  // field 1, docFreq 1, freq +1, prox +1
};

const Bytes SmallTii = {
    0xFF, 0xFF, 0xFF, 0xFE,                          // format -2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,  // 2 index entries
    0x00, 0x00, 0x00, 0x02,                          // index interval 2
    0x00, 0x00, 0x00, 0x10,                          // skip interval 16
    // the empty term, pointing at ".tis" 20
    0x00, 0x00,                    // prefix 0, suffix 0
    0xFF, 0xFF, 0xFF, 0xFF, 0x0F,  // field -1
    0x00, 0x00, 0x00,              // docFreq 0, freq +0, prox +0
    0x14,                          // ".tis" 20
    // a:apply, pointing at ".tis" 39 (a:zoo)
    0x00, 0x05, 0x61, 0x70, 0x70, 0x6C, 0x79,  // prefix 0, suffix "apply"
    0x00, 0x10, 0x0A, 0x14, 0x05,              // field 0, docFreq 16, +10, +20, skip 5
    0x13,                                      // ".tis" +19
};

// Zero bytes after a dictionary's last entry (ignored: the header counts the entries): with
// them, an entry lies whole in the input's buffer, which the reader decodes in place.
constexpr size_t TailPadding = 96;

class TermInfosTest : public ::testing::Test {
  protected:
    void SetUp() override {
        infos.add(u"a", true);
        infos.add(u"b", true);
    }
    void TearDown() override { vornix::releaseRef(dir); }

    void write(const Entry* entries, size_t count, int32_t interval) {
        TermInfosWriter writer(dir, u"_0", &infos, interval);
        for (size_t i = 0; i < count; ++i) {
            Term* t = new Term(entries[i].field, entries[i].text);
            TermInfo ti(entries[i].docFreq, entries[i].freqPointer, entries[i].proxPointer);
            ti.skipOffset = entries[i].skipOffset;
            writer.add(t, &ti);
            vornix::releaseRef(t);
        }
        writer.close();
    }

    RAMDirectory* dir = new RAMDirectory();
    FieldInfos infos;
};

TEST_F(TermInfosTest, WritesTheDocumentedBytes) {
    write(SmallDictionary, 4, 2);
    EXPECT_EQ(SmallTis, readFileBytes(dir, u"_0.tis"));
    EXPECT_EQ(SmallTii, readFileBytes(dir, u"_0.tii"));
}

TEST_F(TermInfosTest, EnumeratesAndFindsEveryTerm) {
    writeFileBytes(dir, u"_0.tis", SmallTis);
    writeFileBytes(dir, u"_0.tii", SmallTii);
    TermInfosReader reader(dir, u"_0", &infos);
    EXPECT_EQ(4, reader.size());
    EXPECT_EQ(16, reader.skipInterval());

    SegmentTermEnum* e = reader.terms();
    EXPECT_STREQ("SegmentTermEnum", e->className());
    for (const Entry& entry : SmallDictionary) {
        ASSERT_TRUE(e->next());
        Term expected(entry.field, entry.text);
        EXPECT_TRUE(expected.equals(e->term(false)));
        EXPECT_EQ(entry.docFreq, e->docFreq());
        EXPECT_EQ(entry.freqPointer, e->freqPointer());
        EXPECT_EQ(entry.proxPointer, e->proxPointer());
        TermInfo* ti = e->termInfo();
        if (entry.docFreq >= 16) {
            EXPECT_EQ(entry.skipOffset, ti->skipOffset);
        }
        delete ti;
    }
    EXPECT_FALSE(e->next());
    EXPECT_EQ(nullptr, e->term(false));
    e->close();
    vornix::releaseRef(e);

    for (const Entry& entry : SmallDictionary) {
        Term t(entry.field, entry.text);
        TermInfo* ti = reader.get(&t);
        ASSERT_NE(nullptr, ti) << std::string(entry.text, entry.text + 3);
        EXPECT_EQ(entry.docFreq, ti->docFreq);
        EXPECT_EQ(entry.freqPointer, ti->freqPointer);
        EXPECT_EQ(entry.proxPointer, ti->proxPointer);
        delete ti;
    }
}

TEST_F(TermInfosTest, LookupsAroundTheIndexEntries) {
    writeFileBytes(dir, u"_0.tis", SmallTis);
    writeFileBytes(dir, u"_0.tii", SmallTii);
    TermInfosReader reader(dir, u"_0", &infos);
    // The term terms() stands on afterwards ("" for none).
    const struct {
        const char16_t* field;
        const char16_t* text;
        bool found;
        const char16_t* standsOn;
    } cases[] = {
        {u"a", u"aaa", false, u"a:apple"},    // before the first
        {u"a", u"apple", true, u"a:apple"},   // the first
        {u"a", u"applf", false, u"a:apply"},  // between entries of a block
        {u"a", u"b", false, u"a:zoo"},        // before the first term of the second block
        {u"a", u"zoo", true, u"a:zoo"},       // the first term of the second block
        {u"a", u"zooa", false, u"b:zoom"},    // past the field's last term
        {u"b", u"", false, u"b:zoom"},        // the start of a field
        {u"b", u"zoom", true, u"b:zoom"},     // the last
        {u"b", u"zzz", false, u""},           // after the last
        {u"c", u"a", false, u""},             // a later field
        {u"", u"", false, u"a:apple"},        // the empty term itself is not an entry
    };
    // Each lookup in a random-ish order, then again in reverse, so the per-thread
    // enumerator is met both ahead of and behind the term.
    for (int round = 0; round < 2; ++round) {
        for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
            const auto& c = cases[round == 0 ? k : sizeof(cases) / sizeof(cases[0]) - 1 - k];
            Term t(c.field, c.text);
            SCOPED_TRACE(::testing::Message() << "case " << (&c - cases) << " round " << round);
            TermInfo* ti = reader.get(&t);
            EXPECT_EQ(c.found, ti != nullptr);
            delete ti;
            SegmentTermEnum* e = reader.terms(&t);
            Term* on = e->term();
            if (*c.standsOn == 0) {
                EXPECT_EQ(nullptr, on);
                EXPECT_FALSE(e->next());
            } else {
                ASSERT_NE(nullptr, on);
                TCHAR* text = on->toString();
                EXPECT_EQ(std::u16string(c.standsOn), std::u16string(text));
                delete[] text;
            }
            vornix::releaseRef(on);
            vornix::releaseRef(e);
        }
    }
}

// Terms written in pieces by writers of their own (pointers from 0, any index interval)
// and appended to one writer give the bytes of that writer adding every term, wherever the
// pieces begin and end against its index interval; terms added directly may come between.
TEST_F(TermInfosTest, AppendedPiecesWriteTheBytesOfOneWriter) {
    std::vector<std::u16string> texts;
    std::vector<Entry> entries;
    for (int32_t i = 0; i < 300; ++i) {
        texts.push_back(u"t" + std::u16string(1, static_cast<char16_t>(u'a' + i / 26 % 26)) +
                        std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                        (i % 5 == 0 ? u"long shared tail" : u""));
    }
    std::sort(texts.begin(), texts.end());
    int64_t freq = 7;
    int64_t prox = 3;
    for (size_t i = 0; i < texts.size(); ++i) {
        const int32_t docFreq = i % 9 == 0 ? 20 + static_cast<int32_t>(i) : 1 + i % 4;
        entries.push_back(Entry{i < 170 ? u"a" : u"b", texts[i].c_str(), docFreq, freq, prox,
                                docFreq >= 16 ? docFreq / 2 : 0});
        freq += 1 + static_cast<int64_t>(i % 300) * 5;
        prox += i % 7 == 0 ? 200 : 2;
    }
    write(entries.data(), entries.size(), 8);
    const Bytes tis = readFileBytes(dir, u"_0.tis");
    const Bytes tii = readFileBytes(dir, u"_0.tii");
    // The ends of the pieces; a piece of odd number is added directly.
    struct Split {
        const char* name;
        std::vector<size_t> ends;
        int32_t pieceInterval;
    };
    const Split splits[] = {
        {"one piece", {300}, 16},
        {"pieces of one term first", {1, 1, 2, 3, 300}, 16},
        {"ends around the index interval", {7, 8, 9, 15, 16, 17, 24, 300}, 3},
        {"an empty piece", {0, 100, 100, 300}, 16},
        {"the field changes inside a piece", {150, 190, 300}, 1},
        {"long pieces", {128, 256, 300}, 128},
    };
    for (const Split& split : splits) {
        SCOPED_TRACE(split.name);
        RAMDirectory* target = new RAMDirectory();
        {
            TermInfosWriter writer(target, u"_1", &infos, 8);
            size_t begin = 0;
            for (size_t piece = 0; piece < split.ends.size(); ++piece) {
                const size_t end = split.ends[piece];
                if (piece % 2 == 1) {
                    for (size_t i = begin; i < end; ++i) {
                        Term* t = new Term(entries[i].field, entries[i].text);
                        TermInfo ti(entries[i].docFreq, entries[i].freqPointer,
                                    entries[i].proxPointer);
                        ti.skipOffset = entries[i].skipOffset;
                        writer.add(t, &ti);
                        vornix::releaseRef(t);
                    }
                    begin = end;
                    continue;
                }
                const int64_t frqStart = begin < end ? entries[begin].freqPointer : 0;
                const int64_t prxStart = begin < end ? entries[begin].proxPointer : 0;
                RAMDirectory* pieceDirectory = new RAMDirectory();
                {
                    TermInfosWriter pieceWriter(pieceDirectory, u"_p", &infos, split.pieceInterval);
                    for (size_t i = begin; i < end; ++i) {
                        Term* t = new Term(entries[i].field, entries[i].text);
                        TermInfo ti(entries[i].docFreq, entries[i].freqPointer - frqStart,
                                    entries[i].proxPointer - prxStart);
                        ti.skipOffset = entries[i].skipOffset;
                        pieceWriter.add(t, &ti);
                        vornix::releaseRef(t);
                    }
                    pieceWriter.close();
                }
                writer.appendWritten(pieceDirectory, u"_p", frqStart, prxStart);
                vornix::releaseRef(pieceDirectory);
                begin = end;
            }
            writer.close();
        }
        EXPECT_TRUE(tis == readFileBytes(target, u"_1.tis"));
        EXPECT_TRUE(tii == readFileBytes(target, u"_1.tii"));
        vornix::releaseRef(target);
    }
}

TEST_F(TermInfosTest, EmptyDictionaryHasNoTerms) {
    write(SmallDictionary, 0, 128);
    EXPECT_EQ(20u, readFileBytes(dir, u"_0.tis").size());
    EXPECT_EQ(20u, readFileBytes(dir, u"_0.tii").size());
    TermInfosReader reader(dir, u"_0", &infos);
    EXPECT_EQ(0, reader.size());
    Term t(u"a", u"x");
    EXPECT_EQ(nullptr, reader.get(&t));
    SegmentTermEnum* e = reader.terms(&t);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(nullptr, e->term(false));
    EXPECT_FALSE(e->next());
    vornix::releaseRef(e);
    e = reader.terms();
    EXPECT_FALSE(e->next());
    vornix::releaseRef(e);
}

// 300 terms with the default interval: index entries for the empty term, term 127 and
// term 255.
class LargeDictionaryTest : public TermInfosTest {
  protected:
    static std::u16string textOf(int i) {
        std::u16string text = u"t";
        text += static_cast<char16_t>(u'0' + i / 100);
        text += static_cast<char16_t>(u'0' + i / 10 % 10);
        text += static_cast<char16_t>(u'0' + i % 10);
        return text;
    }
    void SetUp() override {
        TermInfosTest::SetUp();
        TermInfosWriter writer(dir, u"_0", &infos);
        for (int i = 0; i < Count; ++i) {
            Term t(u"a", textOf(i).c_str());
            TermInfo ti(i + 1, i * 10, i * 20);
            ti.skipOffset = i;
            writer.add(&t, &ti);
        }
        writer.close();
    }
    static constexpr int Count = 300;
};

TEST_F(LargeDictionaryTest, IndexHoldsEveryIntervalTerm) {
    vornix::store::IndexInput* input = dir->open(u"_0.tii");
    SegmentTermEnum index(input, &infos, true);
    EXPECT_EQ(3, index.getTermCount());
    ASSERT_TRUE(index.next());
    EXPECT_EQ(0, index.term(false)->textLength());
    EXPECT_EQ(20, index.getIndexPointer());
    ASSERT_TRUE(index.next());
    EXPECT_EQ(textOf(127), std::u16string(index.term(false)->text()));
    int64_t block1 = index.getIndexPointer();
    ASSERT_TRUE(index.next());
    EXPECT_EQ(textOf(255), std::u16string(index.term(false)->text()));
    EXPECT_FALSE(index.next());
    input->close();
    vornix::releaseRef(input);

    // Index entry 1 points at the start of ".tis" entry 128.
    vornix::store::IndexInput* tis = dir->open(u"_0.tis");
    SegmentTermEnum main(tis, &infos, false);
    for (int i = 0; i < 128; ++i) {
        ASSERT_TRUE(main.next());
    }
    EXPECT_EQ(block1, tis->position());
    ASSERT_TRUE(main.next());
    EXPECT_EQ(textOf(128), std::u16string(main.term(false)->text()));
    tis->close();
    vornix::releaseRef(tis);
}

TEST_F(LargeDictionaryTest, FindsTermsFromSeveralThreadsAtOnce) {
    TermInfosReader reader(dir, u"_0", &infos);
    std::atomic<int> failures(0);
    auto lookups = [&](int seed) {
        uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
        for (int k = 0; k < 3000; ++k) {
            state = state * 1103515245u + 12345u;
            // Mostly present terms, some absent ones between and after them.
            int i = static_cast<int>((state >> 8) % (Count + 20));
            std::u16string text = i < Count ? textOf(i) : textOf(i) + u"x";
            if (k % 7 == 0 && i < Count) {
                text += u"-";  // between i and i + 1
            }
            Term t(u"a", text.c_str());
            TermInfo* ti = reader.get(&t);
            bool present = i < Count && k % 7 != 0;
            if ((ti != nullptr) != present || (ti != nullptr && ti->docFreq != i + 1) ||
                (ti != nullptr && ti->freqPointer != i * 10) ||
                (ti != nullptr && ti->docFreq >= 16 && ti->skipOffset != i)) {
                ++failures;
            }
            delete ti;
        }
        // An increasing walk, as a query over one field makes.
        for (int i = 0; i < Count; ++i) {
            Term t(u"a", textOf(i).c_str());
            TermInfo* ti = reader.get(&t);
            if (ti == nullptr || ti->proxPointer != i * 20) {
                ++failures;
            }
            delete ti;
        }
    };
    std::vector<std::thread> threads;
    for (int s = 0; s < 6; ++s) {
        threads.emplace_back(lookups, s);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(0, failures.load());
}

// Entries of every shape the reader decodes: texts of 1 to 40 units (around the 16 it
// copies at once) and of 200 sharing more than 127, two- and three-byte characters and
// U+0000 anywhere in a suffix, document frequencies around the skip interval and up to
// 2^31 - 1, pointer deltas of 1 to 9 bytes, and prefixes shared across the field change.
// Written with a dense and the default index, read back whole and looked up term by term.
TEST_F(TermInfosTest, DecodesEntriesOfEveryShape) {
    struct Shape {
        const char16_t* field;
        std::u16string text;
        TermInfo info;
    };
    // A term of the field with the text, U+0000 included.
    auto termOf = [this](const char16_t* field, const std::u16string& text) {
        Term* t = new Term();
        t->set(infos.nameAt(infos.numberOf(field)), text.data(), static_cast<int32_t>(text.size()),
               false);
        return t;
    };
    std::mt19937 random(18);
    const char16_t alphabet[] = {u'a', u'b', u'c', u'\u00e9', u'\u4e2d', u'\0'};
    std::set<std::u16string> byField[2];
    for (int i = 0; i < 2400; ++i) {
        std::u16string text(1 + random() % 40, u'a');
        for (char16_t& c : text) {
            c = alphabet[random() % (random() % 4 == 0 ? 6 : 3)];
        }
        byField[i % 5 == 0 ? 1 : 0].insert(text);
    }
    const std::u16string longText(200, u'b');
    for (int i = 0; i < 40; ++i) {
        byField[0].insert(longText.substr(0, 130 + i) + alphabet[i % 6] + u"tail");
    }
    const int32_t docFreqs[] = {1, 15, 16, 17, 300, 1 << 20, 2147483647};
    const int64_t deltas[] = {0, 1, 127, 128, 1 << 14, int64_t(1) << 35, 5};
    std::vector<Shape> shapes;
    int64_t freq = 0;
    int64_t prox = 0;
    for (int f = 0; f < 2; ++f) {
        for (const std::u16string& text : byField[f]) {
            const size_t i = shapes.size();
            TermInfo info(docFreqs[i % 7], freq, prox);
            info.skipOffset = static_cast<int32_t>(i * 3 + (i % 11 == 0 ? 1 << 29 : 0));
            shapes.push_back({f == 0 ? u"a" : u"b", text, info});
            freq += deltas[i % 7] + (i % 500 == 7 ? int64_t(1) << 56 : 0);
            prox += deltas[(i + 3) % 7];
        }
    }
    auto expectInfo = [](const TermInfo& expected, const TermInfo& actual, size_t i) {
        EXPECT_EQ(expected.docFreq, actual.docFreq) << i;
        EXPECT_EQ(expected.freqPointer, actual.freqPointer) << i;
        EXPECT_EQ(expected.proxPointer, actual.proxPointer) << i;
        if (expected.docFreq >= 16) {
            EXPECT_EQ(expected.skipOffset, actual.skipOffset) << i;
        }
    };
    for (int32_t interval : {4, 128}) {
        SCOPED_TRACE(interval);
        vornix::releaseRef(dir);
        dir = new RAMDirectory();
        {
            TermInfosWriter writer(dir, u"_0", &infos, interval);
            for (const Shape& shape : shapes) {
                vornix::RefGuard<Term> t(termOf(shape.field, shape.text));
                writer.add(t.get(), &shape.info);
            }
            writer.close();
        }
        TermInfosReader reader(dir, u"_0", &infos);
        SegmentTermEnum* e = reader.terms();
        for (size_t i = 0; i < shapes.size(); ++i) {
            ASSERT_TRUE(e->next());
            vornix::RefGuard<Term> expected(termOf(shapes[i].field, shapes[i].text));
            ASSERT_TRUE(expected->equals(e->term(false))) << i;
            TermInfo info;
            e->termInfoInto(&info);
            expectInfo(shapes[i].info, info, i);
        }
        EXPECT_FALSE(e->next());
        vornix::releaseRef(e);
        for (size_t i = 0; i < shapes.size(); ++i) {
            vornix::RefGuard<Term> present(termOf(shapes[i].field, shapes[i].text));
            TermInfo info;
            ASSERT_TRUE(reader.get(present.get(), &info)) << i;
            expectInfo(shapes[i].info, info, i);
            // Sorts after this entry and its extensions by lower code units.
            const std::u16string absentText = shapes[i].text + u"\uffff";
            vornix::RefGuard<Term> absent(termOf(shapes[i].field, absentText));
            EXPECT_FALSE(reader.get(absent.get(), &info)) << i;
            size_t next = i + 1;
            while (next < shapes.size() && shapes[next].field == shapes[i].field &&
                   shapes[next].text < absentText) {
                ++next;
            }
            SegmentTermEnum* after = reader.terms(absent.get());
            if (next < shapes.size()) {
                vornix::RefGuard<Term> standsOn(termOf(shapes[next].field, shapes[next].text));
                EXPECT_TRUE(standsOn->equals(after->term(false))) << i;
            } else {
                EXPECT_EQ(nullptr, after->term(false));
            }
            vornix::releaseRef(after);
        }
    }
}

// Lookups in a dictionary of many fields, some without terms, with a dense and the default
// index: every term, terms between and around them, in the fields without terms and in
// fields the segment does not know, in a random order and twice (the second time also
// through the block directories the first made), each found or not as a sorted set of the
// terms says, and terms() standing on the set's next term.
TEST_F(TermInfosTest, LookupsOverManyFields) {
    vornix::testsupport::TestSeed seed;
    std::mt19937 random(seed.value);
    std::vector<std::u16string> fields;
    for (int f = 0; f < 16; ++f) {
        fields.push_back(u"f" + std::u16string(1, static_cast<char16_t>(u'a' + f)));
        infos.add(fields.back().c_str(), true);
    }
    const char16_t alphabet[] = {u'm', u'n', u'\u00e9', u'\uffff'};
    std::set<std::pair<std::u16string, std::u16string>> terms;
    for (int i = 0; i < 1500; ++i) {
        // All fields but fb, fe, fh, ... hold terms; long shared prefixes make equal leading
        // units.
        std::u16string text(1 + random() % 9, u'm');
        for (size_t k = random() % 5; k < text.size(); ++k) {
            text[k] = alphabet[random() % 4];
        }
        const size_t field = random() % 16;
        terms.insert({fields[field % 3 == 1 ? field - 1 : field], text});
    }
    std::vector<std::pair<std::u16string, std::u16string>> probes(terms.begin(), terms.end());
    for (const auto& [field, text] : terms) {
        probes.push_back({field, text.substr(0, text.size() - 1)});
        probes.push_back({field, text + std::u16string(1, u'\0')});
        probes.push_back({field, text + u"m"});
    }
    for (const char16_t* field : {u"fb", u"fn", u"fq", u"a", u"zz", u""}) {
        probes.push_back({field, u""});
        probes.push_back({field, u"mn"});
    }
    std::shuffle(probes.begin(), probes.end(), random);
    auto termOf = [](const std::pair<std::u16string, std::u16string>& fieldAndText) {
        Term* t = new Term();
        t->set(fieldAndText.first.c_str(), fieldAndText.second.data(),
               static_cast<int32_t>(fieldAndText.second.size()), true);
        return t;
    };
    for (int32_t interval : {3, 128}) {
        SCOPED_TRACE(interval);
        vornix::releaseRef(dir);
        dir = new RAMDirectory();
        {
            TermInfosWriter writer(dir, u"_0", &infos, interval);
            int32_t docFreq = 1;
            for (const auto& term : terms) {
                vornix::RefGuard<Term> t(termOf(term));
                TermInfo ti(docFreq++, 0, 0);
                writer.add(t.get(), &ti);
            }
            writer.close();
        }
        TermInfosReader reader(dir, u"_0", &infos);
        for (size_t k = 0; k < 2 * probes.size(); ++k) {
            const auto& probe = probes[k % probes.size()];
            SCOPED_TRACE(::testing::Message()
                         << std::string(probe.first.begin(), probe.first.end()) << ":"
                         << probe.second.size() << " units, probe " << k);
            vornix::RefGuard<Term> t(termOf(probe));
            const auto at = terms.lower_bound(probe);
            const bool present = at != terms.end() && *at == probe;
            TermInfo info;
            ASSERT_EQ(present, reader.get(t.get(), &info));
            if (present) {
                EXPECT_EQ(std::distance(terms.begin(), at) + 1, info.docFreq);
            }
            SegmentTermEnum* e = reader.terms(t.get());
            const Term* on = e->term(false);
            if (at == terms.end()) {
                EXPECT_EQ(nullptr, on);
            } else {
                ASSERT_NE(nullptr, on);
                EXPECT_EQ(at->first, std::u16string(on->field()));
                EXPECT_EQ(at->second, std::u16string(on->text(), on->textLength()));
            }
            vornix::releaseRef(e);
        }
    }
}

TEST_F(TermInfosTest, ReadsTheOlderFormats) {
    // Format 0: the first Int32 is the term count; no skip data even for docFreq 200.
    const Bytes format0 = {
        0x00, 0x00, 0x00, 0x01,              // 1 term
        0x00, 0x01, 0x78, 0x00, 0x81, 0x01,  // "x", field 0, docFreq 129
        0x02, 0x03,                          // freq +2, prox +3
    };
    // Format -1 (".tis"): skip data only above the legacy skip interval (4).
    const Bytes format1 = {
        0xFF, 0xFF, 0xFF, 0xFF,                          // format -1
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,  // 2 terms
        0x00, 0x00, 0x00, 0x80,                          // index interval 128
        0x00, 0x00, 0x00, 0x04,                          // legacy skip interval 4
        0x00, 0x01, 0x78, 0x00, 0x04, 0x00, 0x00,        // "x", docFreq 4: no skip
        0x00, 0x01, 0x79, 0x00, 0x05, 0x00, 0x00, 0x09,  // "y", docFreq 5: skip 9
    };
    {
        writeFileBytes(dir, u"t", format0);
        vornix::store::IndexInput* input = dir->open(u"t");
        SegmentTermEnum e(input, &infos, false);
        EXPECT_EQ(0, e.getFormat());
        EXPECT_EQ(128, e.getIndexInterval());
        EXPECT_EQ(2147483647, e.getSkipInterval());
        ASSERT_TRUE(e.next());
        EXPECT_EQ(129, e.docFreq());
        EXPECT_EQ(3, e.proxPointer());
        EXPECT_FALSE(e.next());
        input->close();
        vornix::releaseRef(input);
    }
    writeFileBytes(dir, u"t", format1);
    vornix::store::IndexInput* input = dir->open(u"t");
    SegmentTermEnum e(input, &infos, false);
    EXPECT_EQ(-1, e.getFormat());
    EXPECT_EQ(2147483647, e.getSkipInterval());
    ASSERT_TRUE(e.next());
    ASSERT_TRUE(e.next());
    TermInfo ti;
    e.termInfoInto(&ti);
    EXPECT_EQ(9, ti.skipOffset);
    EXPECT_FALSE(e.next());
    input->close();
    vornix::releaseRef(input);
}

TEST_F(TermInfosTest, RefusesUnknownFormatWithError3) {
    writeFileBytes(dir, u"_0.tis", {0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0});
    writeFileBytes(dir, u"_0.tii", SmallTii);
    try {
        TermInfosReader reader(dir, u"_0", &infos);
        ADD_FAILURE() << "accepted";
    } catch (const KavrelError& e) {
        EXPECT_EQ(ErrorRuntime, e.number());
        EXPECT_STREQ("Unknown format version: -3", e.narrowMessage());
    }
}

TEST_F(TermInfosTest, DamagedLengthsAreError1) {
    const struct {
        size_t at;
        uint8_t value;
    } damage[] = {
        {31, 0x06},  // apply's prefix longer than apple
        {31, 0xFF},  // a negative prefix (continued below)
        {32, 0x7F},  // a suffix longer than the file
        {20, 0x01},  // a prefix on the first entry
    };
    for (const auto& d : damage) {
        for (size_t padding : {size_t(0), TailPadding}) {
            SCOPED_TRACE(::testing::Message() << d.at << " padded " << padding);
            Bytes tis = SmallTis;
            tis[d.at] = d.value;
            if (d.value == 0xFF) {
                // 0xFF 0xFF 0xFF 0xFF 0x0F reads as -1.
                tis.erase(tis.begin() + static_cast<std::ptrdiff_t>(d.at));
                tis.insert(tis.begin() + static_cast<std::ptrdiff_t>(d.at),
                           {0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
            }
            tis.resize(tis.size() + padding);
            writeFileBytes(dir, u"t", tis);
            vornix::store::IndexInput* input = dir->open(u"t");
            SegmentTermEnum e(input, &infos, false);
            try {
                while (e.next()) {
                }
                ADD_FAILURE() << "accepted";
            } catch (const KavrelError& error) {
                EXPECT_EQ(ErrorIo, error.number());
            }
            input->close();
            vornix::releaseRef(input);
        }
    }
}

// A pointer delta that carries a file pointer past the 64-bit range is damage, not a
// wrapped (undefined) sum.
TEST_F(TermInfosTest, PointerDeltasPastTheRangeAreError1) {
    const size_t deltas[] = {36, 37};  // apply's freq and prox deltas; zoo's then overflow
    for (size_t at : deltas) {
        for (size_t padding : {size_t(0), TailPadding}) {
            SCOPED_TRACE(::testing::Message() << at << " padded " << padding);
            Bytes tis = SmallTis;
            tis.erase(tis.begin() + static_cast<std::ptrdiff_t>(at));
            // VarInt64 of 2^63 - 1.
            tis.insert(tis.begin() + static_cast<std::ptrdiff_t>(at),
                       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
            tis.resize(tis.size() + padding);
            writeFileBytes(dir, u"t", tis);
            vornix::store::IndexInput* input = dir->open(u"t");
            SegmentTermEnum e(input, &infos, false);
            int32_t read = 0;
            try {
                while (e.next()) {
                    ++read;
                }
                ADD_FAILURE() << "accepted";
            } catch (const KavrelError& error) {
                EXPECT_EQ(ErrorIo, error.number());
            }
            EXPECT_EQ(2, read);
            input->close();
            vornix::releaseRef(input);
        }
    }
}

TEST_F(TermInfosTest, DamagedFilesFailCleanly) {
    auto readAll = [this](const Bytes& tis, const Bytes& tii) {
        writeFileBytes(dir, u"_0.tis", tis);
        writeFileBytes(dir, u"_0.tii", tii);
        TermInfosReader reader(dir, u"_0", &infos);
        for (const Entry& entry : SmallDictionary) {
            Term t(entry.field, entry.text);
            delete reader.get(&t);
        }
        SegmentTermEnum* e = reader.terms();
        try {
            while (e->next()) {
            }
        } catch (...) {
            vornix::releaseRef(e);
            throw;
        }
        vornix::releaseRef(e);
    };
    vornix::testsupport::expectTruncationsFailCleanly(
        SmallTis, [&](const Bytes& bytes) { readAll(bytes, SmallTii); });
    vornix::testsupport::expectTruncationsFailCleanly(
        SmallTii, [&](const Bytes& bytes) { readAll(SmallTis, bytes); });
    vornix::testsupport::expectByteChangesFailCleanly(
        SmallTis, [&](const Bytes& bytes) { readAll(bytes, SmallTii); });
    vornix::testsupport::expectByteChangesFailCleanly(
        SmallTii, [&](const Bytes& bytes) { readAll(SmallTis, bytes); });
    // With bytes to spare after the last entry, entries are decoded in place, from the
    // input's buffer; damage must fail there alike.
    Bytes paddedTis = SmallTis;
    paddedTis.resize(paddedTis.size() + TailPadding);
    vornix::testsupport::expectTruncationsFailCleanly(
        paddedTis, [&](const Bytes& bytes) { readAll(bytes, SmallTii); });
    vornix::testsupport::expectByteChangesFailCleanly(
        paddedTis, [&](const Bytes& bytes) { readAll(bytes, SmallTii); });
}

}  // namespace
