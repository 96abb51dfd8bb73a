// Picking, printing and tracing the seed of a random test.
#include "support/TestSeed.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace vornix {
namespace testsupport {

namespace {

// VORNIX_TEST_SEED when it holds a number, else fallback.
uint32_t seedOrOverride(uint32_t fallback, bool* overridden) {
    const char* text = std::getenv("VORNIX_TEST_SEED");
    *overridden = false;
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul stops at the first character it cannot use, so "12x" leaves end at 'x': the test
    // gets a failure and goes on with the fallback, not with 12.
    if (*end != '\0') {
        ADD_FAILURE() << "VORNIX_TEST_SEED must be a decimal number, not \"" << text << "\"";
        return fallback;
    }
    *overridden = true;
    return static_cast<uint32_t>(value);
}

std::string describe(uint32_t seed) {
    return "seed " + std::to_string(seed) + " (VORNIX_TEST_SEED=" + std::to_string(seed) +
           " replays it)";
}

uint32_t announced(uint32_t seed) {
    std::printf("%s\n", describe(seed).c_str());
    // Output to a pipe or file may be buffered; without the flush a crash could lose the seed
    // line.
    std::fflush(stdout);
    ::testing::Test::RecordProperty("seed", std::to_string(seed));
    return seed;
}

uint32_t pick(uint32_t fallback) {
    bool overridden = false;
    return announced(seedOrOverride(fallback, &overridden));
}

}  // namespace

// The header declares value before trace, so value is initialized first and describe(value) reads
// the final seed. Swapping the two members would break this.
TestSeed::TestSeed()
    : value(pick(std::random_device{}())), trace(__FILE__, __LINE__, describe(value)) {}

TestSeed::TestSeed(uint32_t fixedSeed)
    : value(pick(fixedSeed)), trace(__FILE__, __LINE__, describe(value)) {}

// With first 5 and count 3 the rounds are 5, 6, 7. An override replaces the whole list with one
// seed, even when count is 0.
std::vector<uint32_t> testSeeds(uint32_t first, uint32_t count) {
    std::vector<uint32_t> seeds;
    for (uint32_t i = 0; i < count; ++i) {
        seeds.push_back(first + i);
    }
    bool overridden = false;
    const uint32_t only = seedOrOverride(first, &overridden);
    return overridden ? std::vector<uint32_t>{only} : seeds;
}

std::vector<uint32_t> testSeeds(std::initializer_list<uint32_t> fixedSeeds) {
    bool overridden = false;
    // The 0 is never handed out as a seed: without a valid override the listed seeds are returned.
    const uint32_t only = seedOrOverride(0, &overridden);
    return overridden ? std::vector<uint32_t>{only} : std::vector<uint32_t>(fixedSeeds);
}

}  // namespace testsupport
}  // namespace vornix
