// The marker of a replacing run: what a killed run leaves is read back as written.
#include "ReplacementMarker.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vornix {
namespace tool {
namespace {

namespace fs = std::filesystem;

class ReplacementMarkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vornix-marker-test.XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string text() const {
        std::ifstream in(fs::path(folder) / ReplacementMarker::FileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void writeText(const std::string& bytes) const {
        std::ofstream(fs::path(folder) / ReplacementMarker::FileName, std::ios::binary) << bytes;
    }

    std::string folder;
};

// Keys with the characters the lines use, and keys noted after the last flush, which a
// killed run never wrote.
TEST_F(ReplacementMarkerTest, ReadsBackTheFlushedKeysOfAKilledRun) {
    const std::vector<std::string> keys = {
        "plain", "", "back\\slash", "two\nlines", "\\n", "key with spaces", "ünïcode/é"};
    {
        ReplacementMarker marker(folder, "id", 42);
        for (const std::string& key : keys) {
            marker.add(key);
        }
        marker.flush();
        marker.add("never flushed");
        // Destroyed without remove(): as a killed run leaves it.
    }
    auto record = ReplacementMarker::read(folder);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ("id", record->field);
    EXPECT_EQ(42, record->liveBefore);
    EXPECT_EQ(-1, record->firstNew);
    EXPECT_EQ(keys, record->keys);

    ReplacementMarker::appendFirstNew(folder, 1234);
    EXPECT_EQ(1234, ReplacementMarker::read(folder)->firstNew);
    ReplacementMarker::removeFrom(folder);
    EXPECT_FALSE(ReplacementMarker::read(folder).has_value());
}

// A line the kill cut short is passed over: its key could be the start of another key.
TEST_F(ReplacementMarkerTest, PassesOverALineCutShort) {
    writeText("field id\nlive-before 7\nkey one\nkey tw");
    auto record = ReplacementMarker::read(folder);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(std::vector<std::string>{"one"}, record->keys);
    EXPECT_EQ(7, record->liveBefore);

    writeText("field id\nlive-before 7\nfirst-new 12");
    EXPECT_EQ(-1, ReplacementMarker::read(folder)->firstNew);
    // Cut inside the first line: nothing of the run is known, nor needed (it wrote the
    // line before it added any document).
    writeText("field i");
    EXPECT_FALSE(ReplacementMarker::read(folder).has_value());
}

// An older tool's marker holds the key field alone; the caller then falls back to
// removing every duplicate of that field.
TEST_F(ReplacementMarkerTest, ReadsAnOlderToolsMarker) {
    writeText("path\n");
    auto record = ReplacementMarker::read(folder);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ("path", record->field);
    EXPECT_EQ(-1, record->liveBefore);
    EXPECT_TRUE(record->keys.empty());
}

TEST_F(ReplacementMarkerTest, StartingANewRunReplacesTheOldMarkerAndRemoveEndsIt) {
    writeText("field id\nlive-before 3\nkey old\n");
    ReplacementMarker marker(folder, "path", 0);
    marker.add("new");
    marker.setFirstNew(5);
    EXPECT_EQ("field path\nlive-before 0\nkey new\nfirst-new 5\n", text());
    marker.remove();
    EXPECT_FALSE(fs::exists(fs::path(folder) / ReplacementMarker::FileName));
}

TEST_F(ReplacementMarkerTest, AFolderThatCannotTakeItIsAnError) {
    EXPECT_THROW(ReplacementMarker(folder + "/missing/folder", "id", 0), std::runtime_error);
}

}  // namespace
}  // namespace tool
}  // namespace vornix
