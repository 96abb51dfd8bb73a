// Reader failures reach the consumer of every token stream; analyzers serve threads at once.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "support/TokenList.h"
#include "vornix/analysis/KeywordAnalyzer.h"
#include "vornix/analysis/SimpleAnalyzer.h"
#include "vornix/analysis/StopAnalyzer.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/util/KavrelError.h"

using namespace vornix::analysis;
using vornix::testsupport::analyze;
using vornix::testsupport::TokenRecord;

namespace {

// Hands out `good` units one chunk at a time, then fails like a broken disk.
class FailingStream : public jstreams::StreamBase<TCHAR> {
  public:
    // The stream keeps its own copy of the text, so the pointers read() hands out stay valid for
    // as long as the stream lives.
    explicit FailingStream(std::u16string good_) : good(std::move(good_)) {}
    // Points `start` into the stored text and returns how many units are there, ignoring the
    // minimum. A `max` of 0 or less means everything that is left. With the 34-unit text below and
    // a `max` of 10, calls would return 10, 10, 10 and 4, then -2.
    int32_t read(const TCHAR*& start, int32_t, int32_t max) override {
        // An end of input is never reported: once the text is used up, or at once for an empty
        // text, each read fails.
        if (position >= static_cast<int64_t>(good.size())) {
            status = jstreams::Error;
            error = "device failed";
            return -2;
        }
        int64_t left = static_cast<int64_t>(good.size()) - position;
        int32_t n = static_cast<int32_t>(max > 0 && max < left ? max : left);
        start = good.data() + position;
        position += n;
        return n;
    }
    // After a failure the stream stays failed and cannot be rewound. Before that, a negative
    // position means the start, and a position past the end makes the next read fail.
    int64_t reset(int64_t pos) override {
        if (status == jstreams::Error) {
            return -2;
        }
        position = pos < 0 ? 0 : pos;
        return position;
    }

  private:
    std::u16string good;
};

}  // namespace

TEST(AnalyzerFailureTest, ReaderFailureReachesTheConsumerAsError1) {
    WhitespaceAnalyzer whitespace;
    SimpleAnalyzer simple;
    StopAnalyzer stop;
    KeywordAnalyzer keyword;
    standard::StandardAnalyzer standardAnalyzer;
    Analyzer* analyzers[] = {&whitespace, &simple, &stop, &keyword, &standardAnalyzer};
    const std::u16string text = u"some good words before the failure";
    for (Analyzer* analyzer : analyzers) {
        // Each analyzer needs a reader and stream of its own, because a failed stream cannot be
        // used again.
        vornix::util::Reader reader(new FailingStream(text), true);
        TokenStream* stream = analyzer->tokenStream(u"f", &reader);
        Token token;
        try {
            // The tokens do not matter here. The loop has to be left by the exception: a false
            // from next() would pass the failure off as a normal end and run into ADD_FAILURE.
            while (stream->next(&token)) {
            }
            ADD_FAILURE() << "no error thrown";
        } catch (const KavrelError& e) {
            // Both the number and the stream's own message must come through the reader and the
            // tokenizer unchanged.
            EXPECT_EQ(e.number(), ErrorIo);
            EXPECT_STREQ(e.narrowMessage(), "device failed");
        }
        // Runs after the exception too. The reader is declared before the stream in this loop
        // body, so it is still alive while the stream is closed and released.
        stream->close();
        vornix::releaseRef(stream);
    }
}

TEST(AnalyzerFailureTest, OneAnalyzerServesSeveralThreads) {
    standard::StandardAnalyzer standardAnalyzer;
    StopAnalyzer stop;
    std::u16string text;
    for (int i = 0; i < 200; ++i) {
        text += u"The U.S.A. and AT&T met at 10.0.0.1 on Tuesday's call; ";
    }
    // Computed on one thread before the others start and only read afterwards, so the threads
    // compare against these lists without a lock.
    const std::vector<TokenRecord> expectedStandard = analyze(standardAnalyzer, text);
    const std::vector<TokenRecord> expectedStop = analyze(stop, text);
    std::vector<std::thread> threads;
    // One counter per thread. Separate int elements can be written at the same time without a
    // lock.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                if (analyze(standardAnalyzer, text) != expectedStandard ||
                    analyze(stop, text) != expectedStop) {
                    ++mismatches[t];
                }
            }
        });
    }
    // Joining comes before the counters are read, and a std::thread destroyed while still joinable
    // would end the process.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
