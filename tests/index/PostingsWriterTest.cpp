// The postings writer's copy of another segment's postings as bytes, held equal byte for
// byte to the same documents added one by one, and refused where the bytes are not in the
// writer's own form.
#include "vornix/index/PostingsWriter.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/ScratchFolder.h"
#include "vornix/index/TermInfo.h"
#include "vornix/store/Directory.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/RefGuard.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {
namespace {

using testsupport::Bytes;

struct Posting {
    int32_t doc;
    std::vector<int32_t> positions;
};

// One input segment: its document count and the term's postings there.
struct Input {
    int32_t maxDoc;
    std::vector<Posting> postings;
};

// Documents first, first + step, ... (count of them), each with `freq` positions.
std::vector<Posting> run(int32_t first, int32_t count, int32_t step, int32_t freq) {
    std::vector<Posting> postings;
    for (int32_t i = 0; i < count; ++i) {
        Posting posting{first + i * step, {}};
        for (int32_t p = 0; p < freq; ++p) {
            // Gaps that take one, two and three bytes.
            posting.positions.push_back(p * (p % 3 == 0 ? 1 : p % 3 == 1 ? 200 : 20000));
        }
        postings.push_back(posting);
    }
    return postings;
}

std::vector<Posting> join(std::vector<Posting> a, const std::vector<Posting>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct CopyCase {
    const char* name;
    std::vector<Input> inputs;
};

const CopyCase copyCases[] = {
    {"a term in one input only", {{5, {{0, {3}}, {4, {1, 2}}}}}},
    {"frequency one beside many, positions of one to five bytes",
     {{10, {{0, {7}}, {1, {0, 127, 128, 16384, 2097152, 268435456}}, {9, {-1, 0, 5}}}},
      {3, {{2, {2147483647}}}}}},
    {"a first document whose code grows when rebased",
     {{200, {{199, {1}}}}, {70, {{0, {1}}, {69, {4}}}}, {1, {{0, {2, 3}}}}}},
    {"fifteen documents, then a skip entry before the next input's first",
     {{15, run(0, 15, 1, 1)}, {40, run(0, 20, 2, 2)}}},
    {"sixteen documents, the skip entry before the input's last",
     {{16, run(0, 16, 1, 3)}, {4, run(1, 3, 1, 1)}}},
    {"postings straddling skip entries across several inputs",
     {{100, run(3, 21, 4, 1)},
      {9, run(0, 9, 1, 2)},
      {5000, run(7, 40, 97, 1)},
      {64, join(run(0, 32, 1, 1), run(32, 32, 1, 5))}}},
    {"the last document of each input", {{1, {{0, {0}}}}, {8, {{7, {9}}}}, {3, {{2, {1, 4}}}}}},
    {"long postings read across buffer ends",
     {{3000, run(1, 1500, 2, 1)}, {2100, run(0, 700, 3, 4)}}},
};

// Writes a term before and after the one of `input`, so that its bytes sit inside the
// files, not at their ends; the entry of the middle term.
TermInfo writeInput(store::Directory* directory, const Input& input) {
    RefGuard<PostingsWriter> writer(new PostingsWriter(directory, u"_in"));
    TermInfo info;
    TermInfo other;
    writer->startTerm();
    writer->addDocument(0, 2, std::vector<int32_t>{5, 6}.data());
    EXPECT_TRUE(writer->finishTerm(other));
    writer->startTerm();
    for (const Posting& posting : input.postings) {
        writer->addDocument(posting.doc, static_cast<int32_t>(posting.positions.size()),
                            posting.positions.data());
    }
    EXPECT_TRUE(writer->finishTerm(info));
    writer->startTerm();
    writer->addDocument(input.maxDoc - 1, 1, std::vector<int32_t>{300}.data());
    EXPECT_TRUE(writer->finishTerm(other));
    StreamCloser closer;
    writer->close(closer);
    closer.finish();
    return info;
}

// The postings files an input directory holds, open for appendCopied.
struct OpenSource {
    PostingsSource source;
    OpenSource(store::Directory* directory, int32_t maxDoc) {
        source.frq = directory->open(u"_in.frq");
        source.prx = directory->open(u"_in.prx");
        source.frqBuffered = dynamic_cast<store::BufferedIndexInput*>(source.frq);
        source.prxBuffered = dynamic_cast<store::BufferedIndexInput*>(source.prx);
        source.maxDoc = maxDoc;
    }
    ~OpenSource() {
        discardStream(source.frq);
        discardStream(source.prx);
    }
};

struct Written {
    Bytes frq;
    Bytes prx;
    TermInfo info;
};

// The term of every input merged into one, by copying (copy) or document by document.
Written merge(const std::vector<store::Directory*>& inputs, const std::vector<TermInfo>& infos,
              const CopyCase& c, bool copy) {
    RefGuard<store::RAMDirectory> output(new store::RAMDirectory());
    RefGuard<PostingsWriter> writer(new PostingsWriter(output.get(), u"_out"));
    TermInfo before;
    // A term ahead, so that the merged one does not start at 0.
    writer->startTerm();
    writer->addDocument(3, 1, std::vector<int32_t>{1}.data());
    EXPECT_TRUE(writer->finishTerm(before));
    writer->startTerm();
    int32_t base = 0;
    for (size_t i = 0; i < c.inputs.size(); ++i) {
        const Input& input = c.inputs[i];
        if (copy) {
            OpenSource open(inputs[i], input.maxDoc);
            EXPECT_TRUE(writer->appendCopied(open.source, infos[i], base)) << "input " << i;
        } else {
            for (const Posting& posting : input.postings) {
                writer->addDocument(posting.doc + base,
                                    static_cast<int32_t>(posting.positions.size()),
                                    posting.positions.data());
            }
        }
        base += input.maxDoc;
    }
    Written written;
    EXPECT_TRUE(writer->finishTerm(written.info));
    StreamCloser closer;
    writer->close(closer);
    closer.finish();
    written.frq = testsupport::readFileBytes(output.get(), u"_out.frq");
    written.prx = testsupport::readFileBytes(output.get(), u"_out.prx");
    return written;
}

// Copied from inputs in memory (buffers of a kilobyte, so long postings are copied out of
// them) and in mapped files (read in place), a term's postings and skip data are the bytes
// of its documents added one by one.
TEST(PostingsWriterCopy, CopiedPostingsAreTheBytesOfTheDocumentsAddedOneByOne) {
    for (const CopyCase& c : copyCases) {
        SCOPED_TRACE(c.name);
        for (bool onDisk : {false, true}) {
            SCOPED_TRACE(onDisk ? "mapped files" : "memory");
            testsupport::ScratchFolder folder;
            std::vector<store::Directory*> inputs;
            std::vector<TermInfo> infos;
            for (size_t i = 0; i < c.inputs.size(); ++i) {
                store::Directory* directory =
                    onDisk ? static_cast<store::Directory*>(store::FSDirectory::getDirectory(
                                 folder.widePath() + u"/" + std::u16string(1, u'a' + i), true))
                           : new store::RAMDirectory();
                inputs.push_back(directory);
                infos.push_back(writeInput(directory, c.inputs[i]));
            }
            const Written copied = merge(inputs, infos, c, true);
            const Written added = merge(inputs, infos, c, false);
            EXPECT_TRUE(copied.frq == added.frq);
            EXPECT_TRUE(copied.prx == added.prx);
            EXPECT_EQ(added.info.docFreq, copied.info.docFreq);
            EXPECT_EQ(added.info.freqPointer, copied.info.freqPointer);
            EXPECT_EQ(added.info.proxPointer, copied.info.proxPointer);
            EXPECT_EQ(added.info.skipOffset, copied.info.skipOffset);
            for (store::Directory*& directory : inputs) {
                directory->close();
                releaseRef(directory);
            }
        }
    }
}

// Entries a postings writer would not write, or that run past their file, are refused
// before anything is written: the caller reads them one by one instead.
TEST(PostingsWriterCopy, RefusesBytesNotInTheWritersFormWritingNothing) {
    struct Refused {
        const char* name;
        Bytes frq;
        Bytes prx;
        int32_t docFreq;
        int32_t maxDoc;
        int32_t base;
    };
    // Each row alone is refused; the term here holds document 3 already, and the input
    // begins at 10 here.
    const Refused refused[] = {
        {"a document at the input's document count", {0x05}, {0x00}, 1, 2, 10},
        {"a repeated document", {0x03, 0x01}, {0x00, 0x00}, 2, 5, 10},
        {"a frequency of one given as a number", {0x02, 0x01}, {0x00}, 1, 5, 10},
        {"a frequency of zero", {0x02, 0x00}, {}, 1, 5, 10},
        {"a document code longer than needed", {0x81, 0x00}, {0x00}, 1, 5, 10},
        {"a frequency longer than needed", {0x02, 0x82, 0x00}, {0x00, 0x00}, 1, 5, 10},
        {"a code past 32 bits", {0x83, 0x80, 0x80, 0x80, 0x10}, {0x00}, 1, 5, 10},
        {"entries past the end of the file", {0x03, 0x03}, {0x00, 0x00, 0x00}, 3, 9, 10},
        {"positions past the end of the file", {0x03, 0x04, 0x03}, {0x00, 0x01, 0x82}, 2, 9, 10},
        {"a first document not above the term's last one here", {0x03}, {0x00}, 1, 5, 2},
    };
    // The same fixture takes bytes in the writer's form.
    {
        RefGuard<store::RAMDirectory> input(new store::RAMDirectory());
        testsupport::writeFileBytes(input.get(), u"_in.frq", Bytes{0x03, 0x04, 0x03});
        testsupport::writeFileBytes(input.get(), u"_in.prx", Bytes{0x00, 0x01, 0x82, 0x01, 0x7F});
        RefGuard<store::RAMDirectory> output(new store::RAMDirectory());
        RefGuard<PostingsWriter> writer(new PostingsWriter(output.get(), u"_out"));
        writer->startTerm();
        writer->addDocument(3, 1, std::vector<int32_t>{0}.data());
        OpenSource open(input.get(), 9);
        EXPECT_TRUE(writer->appendCopied(open.source, TermInfo(2, 0, 0), 10));
        StreamCloser closer;
        writer->close(closer);
        closer.finish();
        // Document 11 against 3, then the bytes as they were.
        EXPECT_EQ((Bytes{0x07, 0x11, 0x04, 0x03}),
                  testsupport::readFileBytes(output.get(), u"_out.frq"));
        EXPECT_EQ((Bytes{0x00, 0x00, 0x01, 0x82, 0x01, 0x7F}),
                  testsupport::readFileBytes(output.get(), u"_out.prx"));
    }
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        RefGuard<store::RAMDirectory> input(new store::RAMDirectory());
        testsupport::writeFileBytes(input.get(), u"_in.frq", r.frq);
        testsupport::writeFileBytes(input.get(), u"_in.prx", r.prx);
        RefGuard<store::RAMDirectory> output(new store::RAMDirectory());
        RefGuard<PostingsWriter> writer(new PostingsWriter(output.get(), u"_out"));
        writer->startTerm();
        // The term holds document 3 here already.
        writer->addDocument(3, 1, std::vector<int32_t>{0}.data());
        OpenSource open(input.get(), r.maxDoc);
        TermInfo info(r.docFreq, 0, 0);
        EXPECT_FALSE(writer->appendCopied(open.source, info, r.base));
        TermInfo written;
        EXPECT_TRUE(writer->finishTerm(written));
        EXPECT_EQ(1, written.docFreq);
        StreamCloser closer;
        writer->close(closer);
        closer.finish();
        EXPECT_EQ((Bytes{0x07}), testsupport::readFileBytes(output.get(), u"_out.frq"));
        EXPECT_EQ((Bytes{0x00}), testsupport::readFileBytes(output.get(), u"_out.prx"));
    }
}

}  // namespace
}  // namespace index
}  // namespace vornix
