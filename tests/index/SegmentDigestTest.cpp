// Golden digests of the files a writer makes from a small fixed corpus: any change to the
// bytes a segment is written with (the analysis, the inversion, the postings, the term
// dictionary, norms, stored fields, term vectors) shows here, whichever path wrote them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/FileBytes.h"
#include "support/IndexFixtures.h"
#include "support/TestText.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexWriter.h"
#include "vornix/store/RAMDirectory.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using testsupport::Owned;

// Words the standard analyzer splits, folds, keeps whole or drops: stop words, capitals,
// apostrophes, acronyms, hosts, e-mail addresses, numbers, letters above U+007F (accented,
// Greek, CJK) and a word long enough to share a prefix with others.
const char16_t* const Vocabulary[] = {
    u"the",      u"And",        u"of",       u"Search",  u"search",      u"searching",
    u"engine's", u"O'Neil",     u"U.S.A.",   u"I.B.M",   u"example.com", u"mail@example.org",
    u"3.14",     u"2026-12-25", u"x86_64",   u"café",    u"Ärger",       u"λόγος",
    u"東京",     u"naïve",      u"index",    u"indexes", u"indexing",    u"Zebra",
    u"zebra",    u"a",          u"postings", u"term",    u"terms",       u"supercalifragilistic",
    u"AT&T",     u"wi-fi",      u"C++",      u"ﬁne",     u"ÉCOLE"};
constexpr uint32_t VocabularySize = sizeof(Vocabulary) / sizeof(Vocabulary[0]);

std::u16string textOf(std::mt19937& random, uint32_t words) {
    std::u16string text;
    for (uint32_t i = 0; i < words; ++i) {
        if (!text.empty()) {
            text += (random() % 7 == 0) ? u", " : u" ";
        }
        text += Vocabulary[random() % VocabularySize];
    }
    return text;
}

// 120 documents: a stored untokenized id, a title with term vectors (positions and
// offsets), a body indexed only (its length varies, a few bodies are empty), and now and
// then a second body instance and a norm-less tag.
Document* makeDocument(std::mt19937& random, int32_t id) {
    auto* doc = new Document();
    doc->add(new Field(u"id", testsupport::number(id).c_str(),
                       Field::StoreYes | Field::IndexUntokenized));
    doc->add(
        new Field(u"title", textOf(random, 1 + random() % 5).c_str(),
                  Field::StoreYes | Field::IndexTokenized | Field::TermVectorWithPositionsOffsets));
    const uint32_t words = id % 17 == 0 ? 0 : random() % 80;
    doc->add(
        new Field(u"body", textOf(random, words).c_str(), Field::StoreNo | Field::IndexTokenized));
    if (id % 5 == 0) {
        doc->add(
            new Field(u"body", textOf(random, 6).c_str(), Field::StoreNo | Field::IndexTokenized));
    }
    if (id % 3 == 0) {
        doc->add(new Field(u"tag", Vocabulary[random() % VocabularySize],
                           Field::StoreYes | Field::IndexUntokenized | Field::IndexNoNorms));
    }
    return doc;
}

// FNV-1a, 64 bits.
uint64_t digestOf(const testsupport::Bytes& bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

// Every file of the directory but the catalogue's, by name, with its size and digest.
std::vector<std::pair<std::string, std::pair<size_t, uint64_t>>> digests(
    store::RAMDirectory* directory) {
    std::vector<std::pair<std::string, std::pair<size_t, uint64_t>>> result;
    std::vector<std::u16string> names = directory->fileNames();
    std::sort(names.begin(), names.end());
    for (const std::u16string& name : names) {
        if (name.rfind(u"segments", 0) == 0 || name == u"deletable") {
            continue;
        }
        const testsupport::Bytes bytes = testsupport::readFileBytes(directory, name);
        result.push_back({testsupport::narrow(name), {bytes.size(), digestOf(bytes)}});
    }
    return result;
}

std::vector<std::pair<std::string, std::pair<size_t, uint64_t>>> indexCorpus(bool byMemory) {
    analysis::standard::StandardAnalyzer analyzer;
    store::RAMDirectory directory;
    Owned<IndexWriter> writer(new IndexWriter(&directory, &analyzer, true));
    writer->setUseCompoundFile(false);
    if (byMemory) {
        writer->setRAMBufferSizeMB(64);
    } else {
        writer->setMaxBufferedDocs(40);
        writer->setMergeFactor(1000);
    }
    std::mt19937 random(1217);
    for (int32_t id = 0; id < 120; ++id) {
        Owned<Document> doc(makeDocument(random, id));
        writer->addDocument(doc.get());
    }
    writer->close();
    return digests(&directory);
}

std::string describe(
    const std::vector<std::pair<std::string, std::pair<size_t, uint64_t>>>& files) {
    std::string text;
    char line[96];
    for (const auto& file : files) {
        std::snprintf(line, sizeof(line), "        {\"%s\", {%zu, 0x%016llxull}},\n",
                      file.first.c_str(), file.second.first,
                      static_cast<unsigned long long>(file.second.second));
        text += line;
    }
    return text;
}

TEST(SegmentDigestTest, AWriterKeepsTheBytesOfItsSegments) {
    // The first lists one segment of all 120 documents (one memory-budget flush), the
    // second three of 40 (the count policy's in-memory merges).
    const std::vector<std::pair<std::string, std::pair<size_t, uint64_t>>> expected[2] = {
        {
            {"_3c.f0", {120, 0x543991a524213b2aull}},
            {"_3c.f1", {120, 0xa31751c026ecbe83ull}},
            {"_3c.f2", {120, 0x06743a5c8e80afccull}},
            {"_3c.f3", {120, 0xa31751c026ecbe83ull}},
            {"_3c.fdt", {4185, 0xa50774b8ebf8fbceull}},
            {"_3c.fdx", {960, 0x08ec134de9fd68bdull}},
            {"_3c.fnm", {23, 0x4c3bed3e505beeeaull}},
            {"_3c.frq", {4432, 0x14b28bea90d0dfd0ull}},
            {"_3c.prx", {4890, 0x6126748a1a762a64ull}},
            {"_3c.tii", {43, 0xc1e0cc385203dab5ull}},
            {"_3c.tis", {1935, 0xc4d9d7ba820e3680ull}},
            {"_3c.tvd", {468, 0x7c481bc6f32275f6ull}},
            {"_3c.tvf", {4458, 0x286131f9d889a6c1ull}},
            {"_3c.tvx", {964, 0x4b99feba0c43dc7bull}},
        },
        {
            {"_14.f0", {40, 0xa62a12541502ba7cull}},    {"_14.f1", {40, 0xe2fac1ce06c94c83ull}},
            {"_14.f2", {40, 0x032d124485e08346ull}},    {"_14.f3", {40, 0xe2fac1ce06c94c83ull}},
            {"_14.fdt", {1336, 0xd18a53893f1085efull}}, {"_14.fdx", {320, 0x4f3e0cec00bf8fadull}},
            {"_14.fnm", {23, 0x4c3bed3e505beeeaull}},   {"_14.frq", {1424, 0x77630e8f47bbb6d1ull}},
            {"_14.prx", {1666, 0x87b6df3df204aa55ull}}, {"_14.tii", {31, 0xdab5cb007c028728ull}},
            {"_14.tis", {1165, 0xf47b7410aa4c3395ull}}, {"_14.tvd", {157, 0xa9dab2bf53c2d4faull}},
            {"_14.tvf", {1453, 0xb83bff31217a1bd1ull}}, {"_14.tvx", {324, 0x80be6c825a161766ull}},
            {"_29.f0", {40, 0x75a3dc27fc2281c1ull}},    {"_29.f1", {40, 0xb16d0610e1d0cad3ull}},
            {"_29.f2", {40, 0xe2fac1ce06c94c83ull}},    {"_29.f3", {40, 0xe2fac1ce06c94c83ull}},
            {"_29.fdt", {1399, 0xc636dab24603bcacull}}, {"_29.fdx", {320, 0xc4018c95bd469933ull}},
            {"_29.fnm", {23, 0x940b7e137a4b58e8ull}},   {"_29.frq", {1348, 0x90c81cc25487e7a9ull}},
            {"_29.prx", {1526, 0x840ae9bed32fc5c1ull}}, {"_29.tii", {31, 0xdab5cb007c028728ull}},
            {"_29.tis", {1144, 0x033d269438a0d05eull}}, {"_29.tvd", {158, 0xefee07a5c8534958ull}},
            {"_29.tvf", {1434, 0x5e06a4cbfc22c860ull}}, {"_29.tvx", {324, 0xb2e667b871c2f005ull}},
            {"_3e.f0", {40, 0x776ecec96b4270fbull}},    {"_3e.f1", {40, 0x1427157a726e4a85ull}},
            {"_3e.f2", {40, 0xe2fac1ce06c94c83ull}},    {"_3e.f3", {40, 0xe2fac1ce06c94c83ull}},
            {"_3e.fdt", {1450, 0x704f4078a30e950bull}}, {"_3e.fdx", {320, 0x6dfd47ba0b24efd9ull}},
            {"_3e.fnm", {23, 0x940b7e137a4b58e8ull}},   {"_3e.frq", {1503, 0x0714031ddd73339dull}},
            {"_3e.prx", {1698, 0x20a7948d3c3deb90ull}}, {"_3e.tii", {31, 0xdab5cb007c028728ull}},
            {"_3e.tis", {1197, 0x710b05187c061a9dull}}, {"_3e.tvd", {155, 0x0acf4d51f4b05a3dull}},
            {"_3e.tvf", {1579, 0x2f32e11cff2e204eull}}, {"_3e.tvx", {324, 0xa134cba53de47bbdull}},
        },
    };
    for (bool byMemory : {true, false}) {
        SCOPED_TRACE(byMemory ? "memory budget" : "count policy");
        const auto files = indexCorpus(byMemory);
        EXPECT_EQ(expected[byMemory ? 0 : 1], files) << "now:\n" << describe(files);
    }
}

}  // namespace
}  // namespace index
}  // namespace vornix
