// The seed of a random test: one place that picks it, prints it and names it in failures.
#ifndef VORNIX_TESTS_SUPPORT_TESTSEED_H
#define VORNIX_TESTS_SUPPORT_TESTSEED_H

#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace vornix {
namespace testsupport {

// The seed of one random test, or of one round of it. VORNIX_TEST_SEED=<n> in the
// environment replaces every seed with n, so a printed seed replays the failing run.
// While the object lives, every failure of the thread that made it names the seed and the
// variable that replays it; the seed is also printed at once (a crash prints no failure)
// and recorded as the test's "seed" property. Make it first, before what it seeds.
class TestSeed {
  public:
    // A fresh seed from the machine's random device.
    TestSeed();
    // fixedSeed, for a test that keeps one known corpus by default.
    explicit TestSeed(uint32_t fixedSeed);
    TestSeed(const TestSeed&) = delete;
    TestSeed& operator=(const TestSeed&) = delete;

    const uint32_t value;

  private:
    ::testing::ScopedTrace trace;
};

// The seeds of a test that runs several fixed rounds (first .. first + count - 1, or the
// ones listed), or only VORNIX_TEST_SEED when it is set. Each round makes its TestSeed.
std::vector<uint32_t> testSeeds(uint32_t first, uint32_t count);
std::vector<uint32_t> testSeeds(std::initializer_list<uint32_t> fixedSeeds);

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_TESTSEED_H
