// The index checker handle on a folder: a sound index, a damaged one, options that copies
// keep to themselves, and a folder holding no index.
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "support/ScratchFolder.h"
#include "vornix/vornix.h"

namespace {

class HxIndexCheckerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = scratch.widePath() + u"/index";
        HxIndexWriter writer(folder, HxWhitespaceAnalyzer(), true);
        writer.setUseCompoundFile(false);
        for (int i = 0; i < 30; ++i) {
            HxDocument doc;
            doc.add(new HxField(u"id", hxFromUtf8(std::to_string(i)),
                                HxField::StoreYes | HxField::IndexUntokenized));
            doc.add(new HxField(u"body", u"common words and more",
                                HxField::StoreYes | HxField::IndexTokenized));
            writer.addDocument(doc, writer.getAnalyzer());
        }
        writer.optimize();
        writer.close();
    }

    vornix::testsupport::ScratchFolder scratch;
    HxString folder;
};

TEST_F(HxIndexCheckerTest, SoundIndexThenATruncatedOne) {
    HxIndexChecker checker(folder);
    HxIndexCheckReport report = checker.check();
    EXPECT_TRUE(report.isSound());
    EXPECT_EQ(0, report.warningCount());
    EXPECT_EQ(1, report.segmentCount);
    EXPECT_EQ(30, report.documents);
    EXPECT_EQ(30 * 5, report.postings);
    EXPECT_GT(report.bytes, 0);

    // Cut the last byte off the positions file.
    std::string prx;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path() + "/index")) {
        if (entry.path().extension() == ".prx") {
            prx = entry.path().filename().string();
            std::filesystem::resize_file(entry.path(), entry.file_size() - 1);
        }
    }
    ASSERT_FALSE(prx.empty());

    // A copy made before a change of options keeps its own.
    HxIndexChecker quick(checker);
    quick.setQuick(true);
    report = checker.check();
    EXPECT_FALSE(report.isSound());
    ASSERT_FALSE(report.faults.empty());
    EXPECT_EQ(hxFromUtf8(prx), report.faults[0].file);
    EXPECT_FALSE(report.quick);
    HxIndexCheckReport quickReport = quick.check();
    EXPECT_TRUE(quickReport.quick);
    EXPECT_EQ(0, quickReport.postings);
}

TEST_F(HxIndexCheckerTest, FolderWithoutCatalogueIsDamage) {
    std::remove((scratch.path() + "/index/segments").c_str());
    HxIndexCheckReport report = HxIndexChecker(folder).check();
    EXPECT_FALSE(report.isSound());
    EXPECT_EQ(u"segments", report.faults.at(0).file);
    // The segment's files are left over now.
    EXPECT_GT(report.warningCount(), 0);
}

}  // namespace
