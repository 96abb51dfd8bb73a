// Opening and reading damaged or incomplete indexes: errors, never crashes or leaks.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/FaultyDirectory.h"
#include "support/FileBytes.h"
#include "support/IndexBuilder.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/Array.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/index/TermFreqVector.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace index {
namespace {

using document::Document;
using document::Field;
using testsupport::DocPlan;

// Reads everything a search or a merge would: documents, terms, postings, positions, skips,
// norms and vectors.
void readEverything(IndexReader* reader) {
    // Stored fields are asked for only on documents that are not deleted, while term vectors are
    // requested for deleted ones too, so a damaged vector entry of a deleted document is still
    // reached.
    for (int32_t d = 0; d < reader->maxDoc(); ++d) {
        if (!reader->isDeleted(d)) {
            std::unique_ptr<Document> doc(reader->document(d));
        }
        Array<TermFreqVector*> vectors;
        // On true the caller owns what it was handed: the vectors are deleted one by one, and then
        // the array that held the pointers, in that order because the array is needed to find
        // them.
        if (reader->termFreqVectors(d, vectors)) {
            for (int32_t i = 0; i < vectors.length; ++i) {
                delete vectors.values[i];
            }
            vectors.deleteValues();
        }
    }
    std::vector<std::u16string> fields;
    reader->fieldNames(IndexReader::AllFieldNames, fields);
    for (const std::u16string& field : fields) {
        reader->norms(field.c_str());
    }
    TermEnum* terms = reader->terms();
    TermPositions* positions = reader->termPositions();
    TermDocs* docs = reader->termDocs();
    // The three enumerations are closed and released by hand, so an error raised by damaged bytes
    // is caught here, the same cleanup is done, and the error is passed on to the caller that
    // judges it.
    try {
        while (terms->next()) {
            positions->seek(terms);
            while (positions->next()) {
                for (int32_t i = 0; i < positions->freq(); ++i) {
                    positions->nextPosition();
                }
            }
            docs->seek(terms);
            // The next target is three past the document landed on, so the walk keeps moving
            // forward. For a term in all of documents 0 to 17 the targets 0, 3, 6, 9, 12 and 15
            // are met, and target 18 ends the loop.
            for (int32_t target = 0; docs->skipTo(target); target = docs->doc() + 3) {
            }
        }
    } catch (...) {
        terms->close();
        releaseRef(terms);
        positions->close();
        releaseRef(positions);
        docs->close();
        releaseRef(docs);
        throw;
    }
    terms->close();
    releaseRef(terms);
    positions->close();
    releaseRef(positions);
    docs->close();
    releaseRef(docs);
}

// The parameter chooses the file layout passed to buildIndex, true for compound files. Both tests
// work on copies and leave the original as SetUp made it.
class DamagedIndex : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        std::vector<DocPlan> docs;
        // Eighteen documents give a term held by all of them more than the sixteen postings at
        // which the cases in PostingsWriterTest.cpp expect a skip entry, so the skipTo walk has
        // skip data to read.
        for (int32_t d = 0; d < 18; ++d) {
            docs.push_back(
                {{u"id", std::u16string(1, static_cast<char16_t>(u'a' + d)),
                  Field::StoreYes | Field::IndexUntokenized},
                 {u"body", d % 2 == 0 ? u"x y x" : u"x z",
                  Field::StoreYes | Field::IndexTokenized | Field::TermVectorWithPositions}});
        }
        testsupport::buildIndex(&original, docs, {18}, GetParam());
        original.deleteFile(u"deletable", false);
        IndexReader* reader = IndexReader::open(&original);
        // One deletion is committed by the close, so that the index also has a deletions file to
        // damage. The names are collected after this, as a list taken earlier would miss that
        // file.
        reader->deleteDocument(4);
        reader->close();
        releaseRef(reader);
        names = original.fileNames();
    }

    // A copy of the original index with one file replaced (or left out when bytes is null).
    store::RAMDirectory* copyWith(const std::u16string& changed,
                                  const std::vector<uint8_t>* bytes) {
        // The caller owns the returned directory and must close it and release it. A null bytes
        // leaves the changed file out, whereas an empty vector writes it with length zero; the
        // truncation test depends on that difference.
        auto* copy = new store::RAMDirectory();
        for (const std::u16string& name : names) {
            if (name == changed) {
                if (bytes != nullptr) {
                    testsupport::writeFileBytes(copy, name, *bytes);
                }
            } else {
                testsupport::writeFileBytes(copy, name,
                                            testsupport::readFileBytes(&original, name));
            }
        }
        return copy;
    }

    // Opens and reads the copy; true when everything went through, false on a KavrelError
    // (its message in *message when given).
    bool openAndRead(store::RAMDirectory* copy, int32_t* errorNumber,
                     std::string* message = nullptr) {
        // Stays null when the open itself throws, which tells the handler below that there is no
        // reader to close. An exception of another type than KavrelError is not caught here and so
        // fails the test.
        IndexReader* reader = nullptr;
        try {
            reader = IndexReader::open(copy);
            readEverything(reader);
            reader->close();
            releaseRef(reader);
            return true;
        } catch (const KavrelError& e) {
            *errorNumber = e.number();
            if (message != nullptr) {
                *message = e.narrowMessage();
            }
            if (reader != nullptr) {
                // Closing after a failure may raise a second error. It is swallowed so that the
                // reference is still released and the number and message of the first error are
                // the ones reported.
                try {
                    reader->close();
                } catch (const KavrelError&) {
                }
                releaseRef(reader);
            }
            return false;
        }
    }

    // A read past the end names the file it read: one of the index's own, or a part of
    // one of its compound files ("_0.frq in _0.cfs").
    void expectEndOfFileNamesAFile(const std::string& message) const {
        // For "IndexInput read past EOF: _0.frq in _0.cfs (offset 12)" the name runs from after
        // the colon and space up to " (offset ", giving "_0.frq in _0.cfs". Messages with another
        // beginning are not checked.
        const std::string prefix = "IndexInput read past EOF";
        if (message.compare(0, prefix.size(), prefix) != 0) {
            return;
        }
        const size_t start = prefix.size() + 2;
        const size_t end = message.find(" (offset ");
        ASSERT_EQ(": ", message.substr(prefix.size(), 2)) << message;
        ASSERT_NE(std::string::npos, end) << message;
        std::string file = message.substr(start, end - start);
        const size_t in = file.find(" in ");
        // The names list holds whole files, so for a part of a compound file the container is what
        // gets compared: "_0.frq in _0.cfs" is cut down to "_0.cfs".
        if (in != std::string::npos) {
            file = file.substr(in + 4);
        }
        bool known = false;
        for (const std::u16string& name : names) {
            // Copying the 16-bit units into a narrow string one by one gives equal text only for
            // ASCII names, which the index files here have.
            known = known || std::string(name.begin(), name.end()) == file;
        }
        EXPECT_TRUE(known) << message;
    }

    store::RAMDirectory original;
    std::vector<std::u16string> names;
};

TEST_P(DamagedIndex, MissingFileFailsTheOpenWithAnIoError) {
    for (const std::u16string& name : names) {
        // The last four characters serve as the extension: "_0.del" gives ".del". A name of four
        // characters or fewer gives an empty string, which matches neither exemption.
        const std::u16string extension = name.size() > 4 ? name.substr(name.size() - 4) : u"";
        if (extension == u".del" || extension == u".tvx") {
            continue;  // Without them the segment has no deletions, or no term vectors.
        }
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        store::RAMDirectory* copy = copyWith(name, nullptr);
        // Zero is neither of the accepted error numbers, so an open that wrongly succeeds also
        // fails the check after the handler. The files are not read here: the open alone has to
        // notice the loss.
        int32_t number = 0;
        try {
            IndexReader* reader = IndexReader::open(copy);
            ADD_FAILURE() << "opened without the file";
            reader->close();
            releaseRef(reader);
        } catch (const KavrelError& e) {
            number = e.number();
        }
        EXPECT_TRUE(number == ErrorIo || number == ErrorRuntime) << number;
        copy->close();
        releaseRef(copy);
    }
}

TEST_P(DamagedIndex, TruncatedOrFlippedFilesEndInAnErrorOrACleanRead) {
    for (const std::u16string& name : names) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const std::vector<uint8_t> bytes = testsupport::readFileBytes(&original, name);
        std::vector<std::vector<uint8_t>> variants;
        // Up to 200 bytes every position is tried; larger files are sampled to bound the running
        // time. A file of 1000 bytes has step 10, hence 100 truncations and 100 flips, and one of
        // 250 bytes has step 2, hence 125 of each.
        const size_t step = bytes.size() > 200 ? bytes.size() / 100 : 1;
        // Lengths start at zero and stay below the full size, so the empty file is among the
        // variants and the undamaged one is not.
        for (size_t length = 0; length < bytes.size(); length += step) {
            variants.emplace_back(bytes.begin(), bytes.begin() + length);
        }
        for (size_t at = 0; at < bytes.size(); at += step) {
            std::vector<uint8_t> flipped = bytes;
            // The mask is not zero, so the byte is certain to change: 0x00 becomes 0xA5 and 0xA5
            // becomes 0x00. It also turns over the top bit.
            flipped[at] ^= 0xA5;
            variants.push_back(flipped);
        }
        for (const std::vector<uint8_t>& variant : variants) {
            store::RAMDirectory* copy = copyWith(name, &variant);
            int32_t number = 0;
            std::string message;
            // Either outcome is accepted, since some damage cannot be noticed. What is held is
            // that a failure arrives as a KavrelError, and that a read past the end names a file
            // of the index.
            if (!openAndRead(copy, &number, &message)) {
                expectEndOfFileNamesAFile(message);
            }
            copy->close();
            releaseRef(copy);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedIndex, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Compound" : "Plain");
                         });

// A reader's commit that fails, or stops as if its process died, at each step in turn:
// afterwards the index always opens, each changed file is wholly old or wholly new, and a
// commit that reported success left both changes in place.
class InterruptedCommit : public ::testing::TestWithParam<testsupport::FaultyDirectory::Mode> {};

TEST_P(InterruptedCommit, LeavesEachFileWholeAndTheIndexReadable) {
    std::vector<DocPlan> docs;
    for (int32_t d = 0; d < 12; ++d) {
        docs.push_back(
            {{u"body", d % 2 == 0 ? u"x y" : u"x", Field::StoreYes | Field::IndexTokenized}});
    }
    bool succeeded = false;
    int32_t faults = 0;
    // Each round builds a new index and moves the fault one step later, until the commit gets
    // through without meeting it. The limit of 200 keeps a commit that fails every time from
    // looping forever.
    for (int32_t n = 1; !succeeded && n < 200; ++n) {
        SCOPED_TRACE(n);
        store::RAMDirectory* inner = new store::RAMDirectory();
        testsupport::buildIndex(inner, docs, {6, 6}, true);
        // The test keeps its own reference to inner, which has to outlive the faulty wrapper: the
        // state left behind is later read through inner directly, where no fault is injected.
        auto* faulty = new testsupport::FaultyDirectory(inner);
        IndexReader* reader = IndexReader::open(faulty);
        // The byte itself is copied, because the reader that owns the array is released before the
        // comparison. Reading it before the fault is armed also keeps this read from using up one
        // of the n steps.
        const uint8_t oldNorm = reader->norms(u"body")[8];
        faulty->failAt(n, GetParam());
        try {
            reader->deleteDocument(3);
            reader->setNorm(8, u"body", static_cast<uint8_t>(77));
            // Closing commits the two changes, so success is recorded only once it has returned.
            reader->close();
            succeeded = true;
        } catch (const KavrelError& e) {
            EXPECT_EQ(ErrorIo, e.number()) << e.narrowMessage();
            ++faults;
            try {
                reader->close();
            } catch (const KavrelError&) {
            }
        }
        releaseRef(reader);
        faulty->close();
        releaseRef(faulty);

        // A crashed process leaves its lock files behind; recovery removes them.
        IndexReader::unlock(inner);
        IndexReader* reopened = IndexReader::open(inner);
        const bool deleted = reopened->isDeleted(3);
        const uint8_t norm = reopened->norms(u"body")[8];
        // The deletion and the norm are judged separately, as an interrupted commit may leave one
        // changed and the other not. The count must agree with the deletion seen: 11 of the 12
        // documents with it, 12 without.
        EXPECT_EQ(deleted ? 11 : 12, reopened->numDocs());
        EXPECT_TRUE(norm == oldNorm || norm == 77) << static_cast<int>(norm);
        if (succeeded) {
            EXPECT_TRUE(deleted);
            EXPECT_EQ(77, norm);
        }
        readEverything(reopened);
        reopened->close();
        releaseRef(reopened);
        inner->close();
        releaseRef(inner);
    }
    EXPECT_TRUE(succeeded);
    // The commit writes a deletions file, a norms file and the catalogue, each in steps.
    EXPECT_GE(faults, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, InterruptedCommit,
    ::testing::Values(testsupport::FaultyDirectory::Mode::Fail,
                      testsupport::FaultyDirectory::Mode::Kill),
    [](const ::testing::TestParamInfo<testsupport::FaultyDirectory::Mode>& info) {
        return ::testing::PrintToString(info.param);
    });

}  // namespace
}  // namespace index
}  // namespace vornix
