// Writes a segment's term dictionary and its sparse index.
#include "vornix/index/TermInfosWriter.h"

#include "vornix/index/FieldInfos.h"
#include "vornix/index/FileHelpers.h"
#include "vornix/index/Term.h"
#include "vornix/store/Directory.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Misc.h"
#include "vornix/util/StreamCloser.h"

namespace vornix {
namespace index {

namespace {

constexpr int32_t CurrentFormat = -2;

}  // namespace

TermInfosWriter::TermInfosWriter(store::Directory* directory, const std::u16string& segment,
                                 FieldInfos* fieldInfos_, int32_t indexInterval_)
    : TermInfosWriter(directory, segment, fieldInfos_, indexInterval_, false, nullptr) {}

TermInfosWriter::TermInfosWriter(store::Directory* directory, const std::u16string& segment,
                                 FieldInfos* fieldInfos_, int32_t indexInterval_, bool isIndex_,
                                 TermInfosWriter* mainWriter)
    : fieldInfos(fieldInfos_),
      output(nullptr),
      lastTerm(nullptr),
      termCount(0),
      lastIndexPointer(0),
      isIndex(isIndex_),
      other(mainWriter),
      indexInterval(indexInterval_),
      skipInterval(DefaultSkipInterval) {
    if (indexInterval < 1) {
        throw KavrelError(ErrorIllegalArgument, "indexInterval must be at least 1");
    }
    lastTerm = new Term();
    try {
        initialize(directory, segment + (isIndex ? u".tii" : u".tis"));
        if (!isIndex) {
            other = new TermInfosWriter(directory, segment, fieldInfos, indexInterval, true, this);
        }
    } catch (...) {
        discardStream(output);
        releaseRef(lastTerm);
        throw;
    }
}

void TermInfosWriter::initialize(store::Directory* directory, const std::u16string& name) {
    output = directory->createOutput(name);
    output->writeInt32(CurrentFormat);
    // The term count is filled in by close().
    output->writeInt64(0);
    output->writeInt32(indexInterval);
    output->writeInt32(skipInterval);
}

TermInfosWriter::~TermInfosWriter() {
    // Only a writer that was not closed still holds its files: they stay incomplete.
    discardStream(output);
    if (!isIndex) {
        delete other;
    }
    releaseRef(lastTerm);
}

void TermInfosWriter::add(Term* term, const TermInfo* termInfo) {
    if (!isIndex && termCount % indexInterval == 0) {
        other->add(lastTerm, &lastInfo);
    }

    int32_t length = term->textLength();
    int32_t prefix =
        util::textDifference(lastTerm->text(), lastTerm->textLength(), term->text(), length);
    output->writeVarInt32(prefix);
    output->writeVarInt32(length - prefix);
    output->writeChars(term->text(), prefix, length - prefix);
    output->writeVarInt32(fieldInfos->numberOf(term->field()));

    output->writeVarInt32(termInfo->docFreq);
    output->writeVarInt64(termInfo->freqPointer - lastInfo.freqPointer);
    output->writeVarInt64(termInfo->proxPointer - lastInfo.proxPointer);
    if (termInfo->docFreq >= skipInterval) {
        output->writeVarInt32(termInfo->skipOffset);
    }
    if (isIndex) {
        int64_t mainPosition = other->output->position();
        output->writeVarInt64(mainPosition - lastIndexPointer);
        lastIndexPointer = mainPosition;
    }

    lastInfo.set(termInfo);
    ++termCount;
    if (lastTerm->getRefCount() == 1) {
        // Interned again by the copy, so the name outlives the caller's term.
        lastTerm->set(term->field(), term->text(), length, true);
    } else {
        releaseRef(lastTerm);
        term->addRef();
        lastTerm = term;
    }
}

void TermInfosWriter::close() {
    StreamCloser closer;
    if (output != nullptr) {
        try {
            output->seek(4);
            output->writeInt64(termCount);
        } catch (const KavrelError& e) {
            closer.keep(e);
        }
        closer.close(output);
    }
    if (!isIndex && other != nullptr) {
        try {
            other->close();
        } catch (const KavrelError& e) {
            closer.keep(e);
        }
        delete other;
        other = nullptr;
    }
    releaseRef(lastTerm);
    closer.finish();
}

}  // namespace index
}  // namespace vornix
