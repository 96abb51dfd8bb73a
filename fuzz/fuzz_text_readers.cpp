// Fuzzes the text decoders and the analyzers: the first input byte chooses the encoding
// (ASCII, UTF-8, UCS-2LE), the path (a byte stream in memory or a file on disk) and the
// read size; the rest is decoded whole, then tokenized by the standard tokenizer straight
// from the decoder and by every analyzer from the decoded text.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "vornix/analysis/KeywordAnalyzer.h"
#include "vornix/analysis/SimpleAnalyzer.h"
#include "vornix/analysis/StopAnalyzer.h"
#include "vornix/analysis/Token.h"
#include "vornix/analysis/TokenStream.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/analysis/standard/StandardTokenizer.h"
#include "vornix/util/FileReader.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Reader.h"
#include "vornix/util/SimpleInputStreamReader.h"
#include "vornix/util/StreamBase.h"

using vornix::analysis::Token;
using vornix::analysis::TokenStream;
using vornix::util::Reader;

namespace {

const char* const Encodings[] = {"ASCII", "UTF-8", "UCS-2LE"};
std::string filePath;

void drain(TokenStream* stream) {
    Token token;
    int64_t sum = 0;
    while (stream->next(&token)) {
        sum += token.startOffset() + token.endOffset();
    }
    volatile int64_t sink = sum;
    (void)sink;
    stream->close();
    vornix::releaseRef(stream);
}

// A reader over `bytes` decoded as `encoding`, in memory or through a file.
Reader* openReader(const uint8_t* bytes, size_t size, const char* encoding, bool fromFile,
                   std::unique_ptr<jstreams::StreamBase<char>>& source) {
    if (fromFile) {
        FILE* out = std::fopen(filePath.c_str(), "wb");
        if (out == nullptr) {
            return nullptr;
        }
        std::fwrite(bytes, 1, size, out);
        std::fclose(out);
        return new vornix::util::FileReader(filePath.c_str(), encoding, 64);
    }
    source.reset(new jstreams::StringReader<char>(reinterpret_cast<const char*>(bytes),
                                                  static_cast<int32_t>(size), false));
    return new Reader(new vornix::util::SimpleInputStreamReader(source.get(), encoding), true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    filePath = "/tmp/vornix-fuzz-text-" + std::to_string(getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) {
        return 0;
    }
    const char* encoding = Encodings[data[0] % 3];
    const bool fromFile = (data[0] & 0x04) != 0;
    const int32_t readSize = 1 + (data[0] >> 3);
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;

    // Decode everything, in reads of readSize units.
    std::u16string text;
    {
        std::unique_ptr<jstreams::StreamBase<char>> source;
        std::unique_ptr<Reader> reader(openReader(bytes, length, encoding, fromFile, source));
        if (reader == nullptr) {
            return 0;
        }
        try {
            const TCHAR* start = nullptr;
            int32_t got;
            while ((got = reader->read(start, readSize)) > 0) {
                text.append(start, static_cast<size_t>(got));
            }
        } catch (const KavrelError&) {
        }
    }

    // The standard tokenizer straight over the decoder.
    {
        std::unique_ptr<jstreams::StreamBase<char>> source;
        std::unique_ptr<Reader> reader(openReader(bytes, length, encoding, fromFile, source));
        try {
            drain(new vornix::analysis::standard::StandardTokenizer(reader.get()));
        } catch (const KavrelError&) {
        }
    }

    // Every analyzer over the decoded text.
    vornix::analysis::standard::StandardAnalyzer standard;
    vornix::analysis::SimpleAnalyzer simple;
    vornix::analysis::StopAnalyzer stop;
    vornix::analysis::WhitespaceAnalyzer whitespace;
    vornix::analysis::KeywordAnalyzer keyword;
    vornix::analysis::Analyzer* analyzers[] = {&standard, &simple, &stop, &whitespace, &keyword};
    for (vornix::analysis::Analyzer* analyzer : analyzers) {
        vornix::util::StringReader reader(text.c_str(), static_cast<int32_t>(text.size()));
        drain(analyzer->tokenStream(u"body", &reader));
    }
    return 0;
}
