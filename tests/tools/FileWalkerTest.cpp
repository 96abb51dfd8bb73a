// Finding and decoding the text files the tool indexes.
#include "FileWalker.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "SideFile.h"

namespace fs = std::filesystem;

namespace vornix {
namespace tool {
namespace {

// Tests the folder walk, the cleaning and classifying of text, and the reading and writing of the
// side file. The fixture gives each file-system test its own temporary folder and serves under two
// names, one for the walker and one for the side file. A walker test fills the folder, runs the
// walk and compares one list that holds files and errors together, so a single comparison checks
// content and order. The text checks touch no files and use no fixture.
class TempFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vornix-walk-XXXXXX").string();
        // mkdtemp writes the final name into pattern, so root is taken from it only afterwards. On
        // failure the assertion returns early and gtest skips the test body.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const fs::path& relative, const std::string& text) {
        // An ofstream creates no folders, so the parents must exist first. The temporary stream
        // closes at the end of its statement, so the file is complete when write() returns.
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << text;
    }

    // Records both callbacks in the order they come, as paths relative to root. An error appears
    // as "error:" plus its path, and its message is dropped. The function handed to the walker
    // always answers false.
    std::vector<std::string> walk(const fs::path& start, const fs::path& exclude) {
        std::vector<std::string> seen;
        FileWalker walker(
            exclude,
            [&](const fs::path& f) { seen.push_back(f.lexically_relative(root).string()); },
            [&](const fs::path& p, const std::string&) {
                seen.push_back("error:" + p.lexically_relative(root).string());
            });
        walker.walk(start, [] { return false; });
        return seen;
    }

    fs::path root;
};

using FileWalkerTest = TempFolder;

// The files are written out of order. The expected list enters folder a before b.txt, and a/c
// before a/z.txt, so folders and files share one name order.
TEST_F(FileWalkerTest, WalksInNameOrderAndLeavesOutTheIndexFolder) {
    write("b.txt", "b");
    write("a/z.txt", "z");
    write("a/c/d.txt", "d");
    write("idx/segments", "x");
    write("idx/_0.cfs", "x");
    EXPECT_EQ(walk(root, root / "idx"),
              (std::vector<std::string>{"a/c/d.txt", "a/z.txt", "b.txt"}));
    // The index folder named through another spelling of its path is left out too.
    EXPECT_EQ(walk(root, root / "a" / ".." / "idx"),
              (std::vector<std::string>{"a/c/d.txt", "a/z.txt", "b.txt"}));
}

// a/loop points back to root, so following it would never end. g.txt is listed under the link's
// own name, not its target's, and h.txt, whose target is missing, is reported as an error in its
// place in the order.
TEST_F(FileWalkerTest, FollowsFileLinksButNotFolderLinksSoACycleEnds) {
    write("a/f.txt", "f");
    fs::create_directory_symlink(root, root / "a" / "loop");
    fs::create_symlink(root / "a" / "f.txt", root / "g.txt");
    fs::create_symlink(root / "missing", root / "h.txt");
    EXPECT_EQ(walk(root, root / "idx"),
              (std::vector<std::string>{"a/f.txt", "g.txt", "error:h.txt"}));
}

TEST_F(FileWalkerTest, ReportsAFolderThatCannotBeListed) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind root";
    }
    write("locked/f.txt", "f");
    write("open.txt", "o");
    fs::permissions(root / "locked", fs::perms::none);
    EXPECT_EQ(walk(root, root / "idx"), (std::vector<std::string>{"error:locked", "open.txt"}));
    // TearDown must list the folder to empty it, so the permissions have to be restored before the
    // test ends.
    fs::permissions(root / "locked", fs::perms::owner_all);
}

TEST(ValidUtf8Test, ReplacesEachMalformedSequenceAndKeepsTheRest) {
    // U+FFFD in UTF-8. In the malformed cases each bad byte gets its own replacement: the
    // three-byte surrogate form gives three, the cut-off two-byte tail gives two.
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\x80z", "a" + r + "z"},            // stray continuation byte
        {"\xC0\xAF", r + r},                  // overlong form of "/"
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"end \xE2\x82", "end " + r + r},     // cut short at the end
        {"\xFF\xFE", r + r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(validUtf8(c.in), c.out);
    }
}

TEST(LooksBinaryTest, LooksForAZeroByteNearTheStart) {
    EXPECT_FALSE(looksBinary("text\nmore text"));
    // The explicit length 4 keeps the zero byte; built from the bare literal, the string would end
    // before it.
    EXPECT_TRUE(looksBinary(std::string("\x1f\x8b\x08\x00", 4)));
    // A zero byte at offset 9000 lies beyond the part that is examined.
    EXPECT_FALSE(looksBinary(std::string(9000, 'a') + std::string(1, '\0')));
}

using SideFileTest = TempFolder;

// A missing file, JSON cut off in the middle and an analyzer that is not a string all read as no
// record. Writing into a folder that does not exist returns false.
TEST_F(SideFileTest, RoundTripsAndIgnoresADamagedFile) {
    SideRecord simple;
    simple.analyzer = "simple";
    EXPECT_FALSE(readSideFile(root.string()).has_value());
    ASSERT_TRUE(writeSideFile(root.string(), simple));
    auto record = readSideFile(root.string());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->analyzer, "simple");
    write(kSideFileName, "{\"analyzer\": ");
    EXPECT_FALSE(readSideFile(root.string()).has_value());
    write(kSideFileName, "{\"analyzer\": 3}");
    EXPECT_FALSE(readSideFile(root.string()).has_value());
    EXPECT_FALSE(writeSideFile((root / "no" / "such").string(), simple));
}

}  // namespace
}  // namespace tool
}  // namespace vornix
