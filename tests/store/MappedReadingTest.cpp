// Mapped reading: the file-system directory's mapped inputs give the same bytes, the same
// search results and the same errors as its buffered ones.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/DamagedFiles.h"
#include "support/ExpectError.h"
#include "support/IndexBuilder.h"
#include "support/ScratchFolder.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Field.h"
#include "vornix/index/CompoundFileReader.h"
#include "vornix/index/CompoundFileWriter.h"
#include "vornix/index/IndexReader.h"
#include "vornix/queryparser/QueryParser.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/Query.h"
#include "vornix/search/TopDocs.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace {

using store::FSDirectory;
using store::IndexInput;
using ReadMode = store::FSDirectory::ReadMode;
using Bytes = std::vector<uint8_t>;

// Multiplying by 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern, so a
// read from a wrong offset shows up: byte 0 is 0, while byte 256 is (1792 + 1) & 0xFF = 1.
Bytes patterned(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

// Replaces whatever the file held. The stream closes on return, so the bytes are written out
// before a test opens the file again.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A directory over the folder in one read mode; given back on destruction.
class DirectoryIn {
  public:
    // The read mode is set before the caller can open anything, so each input opened through this
    // object comes from a directory already in that mode.
    DirectoryIn(const testsupport::ScratchFolder& folder, ReadMode mode)
        : directory(FSDirectory::getDirectory(folder.widePath(), false)) {
        directory->setReadMode(mode);
    }
    ~DirectoryIn() {
        directory->close();
        releaseRef(directory);
    }
    // A copy would close the directory and give back its single reference a second time.
    DirectoryIn(const DirectoryIn&) = delete;
    DirectoryIn& operator=(const DirectoryIn&) = delete;
    FSDirectory* directory;
};

class MappedInput : public ::testing::Test {
  protected:
    testsupport::ScratchFolder folder;
};

TEST_F(MappedInput, ReadsTheSameBytesAsTheBufferedInputEveryWay) {
    const Bytes bytes = patterned(70000);
    writeFile(folder.file("f"), bytes);
    for (ReadMode mode : {ReadMode::Buffered, ReadMode::Mapped}) {
        SCOPED_TRACE(mode == ReadMode::Mapped ? "mapped" : "buffered");
        DirectoryIn in(folder, mode);
        RefGuard<IndexInput> input(in.directory->open(u"f"));
        ASSERT_EQ(70000, input->length());
        EXPECT_EQ(bytes[0], input->readByte());
        // The single readByte above has used up byte 0, so this block covers bytes 1 to 30000 and
        // is compared from begin() + 1.
        Bytes part(30000);
        input->readBytes(part.data(), 30000);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), bytes.begin() + 1));
        input->seek(69990);
        EXPECT_EQ(bytes[69990], input->readByte());
        // A clone reads on from where the original stood, on its own from then on.
        RefGuard<IndexInput> clone(input->clone());
        EXPECT_EQ(bytes[69991], clone->readByte());
        // Moving the original must not move the clone: the clone goes on with byte 69992 and then
        // stands at 69993, while the original reads byte 5.
        input->seek(5);
        EXPECT_EQ(bytes[69992], clone->readByte());
        EXPECT_EQ(bytes[5], input->readByte());
        EXPECT_EQ(69993, clone->position());
        // The end is an error 1, never a fault, however it is reached.
        clone->seek(70000);
        VORNIX_EXPECT_ERROR(clone->readByte(), ErrorIo,
                            "IndexInput read past EOF: f (offset 70000, length 70000)");
        clone->seek(69999);
        // One byte is left but two are asked for. The block read fails as a whole and reports the
        // offset where it began.
        VORNIX_EXPECT_ERROR(clone->readBytes(part.data(), 2), ErrorIo,
                            "IndexInput read past EOF: f (offset 69999, length 70000)");
        // Seeking past the end is accepted and only the read fails. The offset is 2^40, whose low
        // 32 bits are all zero, so a position cut to 32 bits would wrongly read byte 0.
        clone->seek(int64_t(1) << 40);
        VORNIX_EXPECT_ERROR(clone->readVarInt32(), ErrorIo,
                            "IndexInput read past EOF: f (offset 1099511627776, length 70000)");
        clone->seek(69998);
        // Two of the four bytes exist, and the reported offset is the end, 70000, not the start of
        // the integer as with the block read above.
        VORNIX_EXPECT_ERROR(clone->readInt32(), ErrorIo,
                            "IndexInput read past EOF: f (offset 70000, length 70000)");
        clone->close();
        input->close();
        // A closed input must refuse to be cloned. Here -1 stands for a call that returned, so any
        // error number passes.
        EXPECT_NE(-1, testsupport::errorOf([&] { input->clone(); }));
    }
}

TEST_F(MappedInput, EmptyFilesAndMissingFilesFailAsBuffered) {
    // A mapping of zero bytes is refused by common systems, so an empty file is a case of its own:
    // it must open, report length 0 and fail only when read.
    writeFile(folder.file("empty"), {});
    DirectoryIn in(folder, ReadMode::Mapped);
    RefGuard<IndexInput> input(in.directory->open(u"empty"));
    EXPECT_EQ(0, input->length());
    VORNIX_EXPECT_ERROR(input->readByte(), ErrorIo,
                        "IndexInput read past EOF: empty (offset 0, length 0)");
    input->close();
    EXPECT_EQ(ErrorIo, testsupport::errorOf([&] { in.directory->open(u"missing"); }));
}

TEST_F(MappedInput, SubFilesOfACompoundFileAreViewsThatOutliveTheirReader) {
    {
        // The compound file is built through a buffered directory, which is given back at the end
        // of this block before the mapped one is made over the same folder.
        DirectoryIn in(folder, ReadMode::Buffered);
        for (const char16_t* name : {u"a", u"b"}) {
            store::IndexOutput* out = in.directory->createOutput(name);
            const Bytes bytes = patterned(name[0] == u'a' ? 5000 : 20000);
            out->writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
            out->close();
            releaseRef(out);
        }
        index::CompoundFileWriter writer(in.directory, u"x.cfs");
        writer.addFile(u"a");
        writer.addFile(u"b");
        writer.close();
    }
    DirectoryIn in(folder, ReadMode::Mapped);
    auto* reader = new index::CompoundFileReader(in.directory, u"x.cfs");
    IndexInput* input = reader->open(u"b");
    EXPECT_EQ(u"CFS", input->directoryKind());
    EXPECT_EQ(20000, input->length());
    // Both the reader's close and the release of its reference come before the first read, so the
    // sub-file input has to keep alive whatever it reads from.
    reader->close();
    releaseRef(reader);
    const Bytes expected = patterned(20000);
    input->seek(19999);
    EXPECT_EQ(expected[19999], input->readByte());
    // The sub-file ends where it ends, not where the compound file does.
    VORNIX_EXPECT_ERROR(input->readByte(), ErrorIo,
                        "IndexInput read past EOF: b in x.cfs (offset 20000, length 20000)");
    input->close();
    releaseRef(input);
}

// ---- searching ----

const std::vector<std::string> Words = {"alpha", "beta", "gamma", "delta", "eps",
                                        "zeta",  "eta",  "theta", "iota",  "kappa"};

std::vector<testsupport::DocPlan> corpus() {
    // The fixed seed gives the same documents on every run, so a failure can be repeated.
    std::mt19937 random(20260);
    std::vector<testsupport::DocPlan> docs;
    for (int d = 0; d < 260; ++d) {
        std::string body;
        // From 1 to 12 words, so no body is empty.
        const int length = 1 + static_cast<int>(random() % 12);
        for (int w = 0; w < length; ++w) {
            // Skewed: the middle words are common, the first and last rare.
            const size_t k = random() % 6 + random() % 5;
            // k is the sum of 0 to 5 and 0 to 4, so it runs from 0 to 9 and fits the ten entries
            // of Words. Of the 30 pairs one gives 0 and one gives 9, while 4 and 5 come from five
            // pairs each.
            body += (w > 0 ? " " : "") + Words[k];
        }
        const std::string id = "d" + std::to_string(d);
        docs.push_back({{u"id", std::u16string(id.begin(), id.end()),
                         document::Field::StoreYes | document::Field::IndexUntokenized},
                        {u"body", std::u16string(body.begin(), body.end()),
                         document::Field::StoreNo | document::Field::IndexTokenized}});
    }
    return docs;
}

// The comparison test requires a hit for each of these, so a change to Words or to the corpus must
// keep them all matching. The last one is misspelt on purpose, to be found as a near match of
// "theta".
const char16_t* const Queries[] = {
    u"alpha",
    u"kappa",
    u"+alpha +gamma",
    u"+beta -delta",
    u"alpha iota kappa",
    u"+(alpha beta) +(gamma zeta)",
    u"+gamma +(eta \"alpha beta\") -theta",
    u"\"alpha beta\"",
    u"\"delta eps zeta\"",
    u"\"alpha gamma\"~3",
    u"ga*",
    u"+e* +alpha",
    u"[beta TO eta]",
    u"thta~",
};

// Plain values copied out of the results, so that two runs can be compared after their readers and
// directories are gone.
struct Hit {
    int32_t doc;
    double score;
};

// Returns one list of hits per query, in the order of Queries. Directory, reader and searcher are
// made anew on each call and destroyed in reverse order, so the directory outlives the reader that
// uses it.
std::vector<std::vector<Hit>> searchAll(const testsupport::ScratchFolder& folder, ReadMode mode) {
    DirectoryIn in(folder, mode);
    std::unique_ptr<index::IndexReader, void (*)(index::IndexReader*)> reader(
        index::IndexReader::open(in.directory), [](index::IndexReader* r) {
            // An exception leaving this deleter would end the program, because it runs in a
            // destructor. A KavrelError from closing a damaged index is therefore swallowed, and
            // the reference is still given back.
            testsupport::errorOf([&] { r->close(); });
            releaseRef(r);
        });
    search::IndexSearcher searcher(reader.get());
    analysis::WhitespaceAnalyzer analyzer;
    queryParser::QueryParser parser(u"body", &analyzer);
    std::vector<std::vector<Hit>> results;
    for (const char16_t* text : Queries) {
        RefGuard<search::Query> query(parser.parse(text));
        // The limit of 300 is above the 260 documents of the corpus, so no match is cut off. The
        // check of matchCount below relies on that.
        RefGuard<search::TopDocs> top(searcher.searchTop(query.get(), nullptr, 300));
        std::vector<Hit> hits;
        for (int32_t i = 0; i < top->topHitCount; ++i) {
            hits.push_back({top->topHits[i].doc, top->topHits[i].score});
        }
        EXPECT_EQ(top->matchCount, top->topHitCount);
        results.push_back(hits);
    }
    return results;
}

class MappedSearch : public ::testing::TestWithParam<bool> {
  protected:
    void build(int32_t documents, const std::vector<int32_t>& segments) {
        std::vector<testsupport::DocPlan> docs = corpus();
        // Keeps the first documents of the corpus. A number above 260 would add empty plans
        // instead. The segment sizes passed by the tests add up to the number of documents, as in
        // 14 + 1 + 15 = 30.
        docs.resize(static_cast<size_t>(documents));
        DirectoryIn in(folder, ReadMode::Buffered);
        testsupport::buildIndex(in.directory, docs, segments, GetParam());
    }
    testsupport::ScratchFolder folder;
};

TEST_P(MappedSearch, FindsTheSameHitsInTheSameOrderWithTheSameScoresAsBuffered) {
    build(260, {90, 1, 60, 40, 1, 68});
    const auto buffered = searchAll(folder, ReadMode::Buffered);
    const auto mapped = searchAll(folder, ReadMode::Mapped);
    ASSERT_EQ(buffered.size(), mapped.size());
    for (size_t q = 0; q < buffered.size(); ++q) {
        SCOPED_TRACE(
            std::string(Queries[q], Queries[q] + std::char_traits<char16_t>::length(Queries[q])));
        EXPECT_FALSE(buffered[q].empty());
        ASSERT_EQ(buffered[q].size(), mapped[q].size());
        for (size_t i = 0; i < buffered[q].size(); ++i) {
            EXPECT_EQ(buffered[q][i].doc, mapped[q][i].doc) << i;
            // Compared exactly, without a tolerance: the same bytes put through the same
            // arithmetic must give the same score.
            EXPECT_EQ(buffered[q][i].score, mapped[q][i].score) << i;
        }
    }
}

// Every file of the index cut short, and bytes of it changed, read through mapped inputs:
// opening and searching end in an error (1 or 3 for a cut), never in a fault.
TEST_P(MappedSearch, DamagedAndTruncatedFilesFailCleanly) {
    // Kept small because the whole list of queries runs again for each damaged copy of each file.
    build(30, {14, 1, 15});
    // A compound index has one file to damage, a separate one some thirty.
    const size_t cuts = GetParam() ? 31 : 7;
    const size_t changes = GetParam() ? 23 : 5;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        // Tests for the prefix only, as rfind starts at position 0. The names are gathered before
        // any file is rewritten, since changes made to a folder during iteration may or may not be
        // seen.
        if (name.rfind("vornix-", 0) != 0) {
            names.push_back(name);
        }
    }
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Bytes whole = readFile(folder.file(name));
        auto readAll = [&](const Bytes& damaged) {
            writeFile(folder.file(name), damaged);
            searchAll(folder, ReadMode::Mapped);
        };
        // Every cut of a small file, a spread of cuts of a large one.
        if (whole.size() <= 40) {
            testsupport::expectTruncationsFailCleanly(whole, readAll);
        } else {
            // Spreads about `cuts` lengths over the file, starting with an empty one. For 3100
            // bytes and 31 cuts the step is 101, giving 0, 101 and so on up to 3030. The added 1
            // keeps the step from being zero.
            for (size_t length = 0; length < whole.size(); length += 1 + whole.size() / cuts) {
                SCOPED_TRACE(length);
                const int32_t error = testsupport::errorOf(
                    [&] { readAll(Bytes(whole.begin(), whole.begin() + long(length))); });
                // A cut may also go unnoticed (-1), as when no query reads the missing part.
                EXPECT_TRUE(error == -1 || error == ErrorIo || error == ErrorRuntime) << error;
            }
        }
        Bytes changed = whole;
        for (size_t at = 0; at < whole.size(); at += 1 + whole.size() / changes) {
            // Flipping all bits changes the byte whatever its value. It is put back at the end of
            // the round, so each run sees exactly one changed byte.
            changed[at] ^= 0xFF;
            const int32_t error = testsupport::errorOf([&] { readAll(changed); });
            // Finishing and any non-zero error number both pass. The hits are not checked, since a
            // changed byte may alter them without being detected.
            EXPECT_NE(0, error) << at;
            changed[at] = whole[at];
        }
        // Restores the file, so that the next one is damaged within an otherwise whole index.
        writeFile(folder.file(name), whole);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MappedSearch, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Compound" : "Separate";
                         });

}  // namespace
}  // namespace vornix
