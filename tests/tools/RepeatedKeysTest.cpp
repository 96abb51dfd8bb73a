// The keys given more than once in a stream of keys.
#include "RepeatedKeys.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vornix {
namespace tool {
namespace {

TEST(RepeatedKeysTest, TellsEachKeysSecondTimeOnly) {
    struct Given {
        std::string key;
        bool second;
    };
    const std::vector<Given> stream = {
        {"a", false},
        {"b", false},
        {"a", true},
        {"a", false},
        {"", false},
        {"", true},
        {"ab", false},
        {"b", true},
        {"ba", false},
        {std::string(1, '\0'), false},
        {"", false},
        {"ab", true},
        {std::string(1, '\0'), true},
    };
    RepeatedKeys keys;
    for (size_t i = 0; i < stream.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stream[i].second, keys.secondTime(stream[i].key));
    }
    EXPECT_EQ(6u, keys.size());
}

TEST(RepeatedKeysTest, KeysStayFoundAsTheTableGrows) {
    // Far more keys than the first table holds; every fifth is given again at once and
    // every key once more at the end.
    RepeatedKeys keys;
    for (int i = 0; i < 20000; ++i) {
        const std::string key = "key:" + std::to_string(i);
        ASSERT_FALSE(keys.secondTime(key)) << key;
        if (i % 5 == 0) {
            ASSERT_TRUE(keys.secondTime(key)) << key;
        }
    }
    for (int i = 0; i < 20000; ++i) {
        const std::string key = "key:" + std::to_string(i);
        ASSERT_EQ(i % 5 != 0, keys.secondTime(key)) << key;
    }
    EXPECT_EQ(20000u, keys.size());
}

}  // namespace
}  // namespace tool
}  // namespace vornix
