// Explanation trees: descriptions, deep copies and the two renderings.
#include "vornix/search/Explanation.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vornix {
namespace search {
namespace {

// Builds small explanation trees by hand and compares their text, HTML lists and copies with exact
// strings. The renderings arrive as arrays the caller must delete, so take holds the array in a
// unique_ptr while it makes a string of it. A node passed to appendDetail goes with its parent,
// and the tests delete just the root; what copyDetails returns is the caller's to free.
std::u16string take(TCHAR* text) {
    std::unique_ptr<TCHAR[]> owned(text);
    return std::u16string(text);
}

TEST(ExplanationTest, EmptyNodeHasZeroValueAndNoDetails) {
    Explanation node;
    EXPECT_EQ(0.0, node.getValue());
    EXPECT_EQ(std::u16string(), node.getDescription());
    EXPECT_EQ(0, node.detailCount());
    EXPECT_EQ(nullptr, node.detailAt(0));
}

TEST(ExplanationTest, LongDescriptionIsCutTo199CodeUnits) {
    std::u16string text(250, u'x');
    // The two marks sit on either side of the cut: index 198 is the last unit kept, 199 the first
    // dropped.
    text[198] = u'y';
    text[199] = u'z';
    Explanation node(1.0, text.c_str());
    std::u16string kept(node.getDescription());
    EXPECT_EQ(199u, kept.size());
    EXPECT_EQ(u'y', kept.back());
    node.setDescription(u"short");
    EXPECT_EQ(std::u16string(u"short"), node.getDescription());
}

TEST(ExplanationTest, RendersOneNodeAsTextAndHtml) {
    Explanation node(1.0, u"boost");
    EXPECT_EQ(u"1.0 = boost\n", take(node.toText()));
    EXPECT_EQ(u"<ul>\n<li>1.0 = boost</li>\n</ul>\n", take(node.toHtmlList()));
}

TEST(ExplanationTest, RendersNestedTreeWithIndentAndNestedLists) {
    Explanation* root = new Explanation(0.35, u"sum of:");
    Explanation* child = new Explanation(0.3, u"queryNorm");
    child->appendDetail(new Explanation(0.05, u"leaf"));
    root->appendDetail(child);
    root->appendDetail(new Explanation(2.5, u"tf"));
    std::unique_ptr<Explanation> owner(root);

    EXPECT_EQ(
        u"0.35 = sum of:\n"
        u"  0.30 = queryNorm\n"
        u"    0.05 = leaf\n"
        u"  2.50 = tf\n",
        take(root->toText()));
    // Depth 2 indents by four spaces, so the first line takes 4 + 15 = 19 characters, its newline
    // included.
    EXPECT_EQ(u"    0.35 = sum of:\n", take(root->toText(2)).substr(0, 19));
    EXPECT_EQ(
        u"<ul>\n<li>0.35 = sum of:</li>\n"
        u"<ul>\n<li>0.30 = queryNorm</li>\n"
        u"<ul>\n<li>0.05 = leaf</li>\n</ul>\n"
        u"</ul>\n"
        u"<ul>\n<li>2.50 = tf</li>\n</ul>\n"
        u"</ul>\n",
        take(root->toHtmlList()));
}

TEST(ExplanationTest, DeepCopiesShareNoNode) {
    Explanation* source = new Explanation(1.5, u"product of:");
    source->appendDetail(new Explanation(3.0, u"idf"));
    source->detailAt(0)->appendDetail(new Explanation(10.0, u"docFreq"));

    std::unique_ptr<Explanation> copy(source->copy());
    Explanation** details = source->copyDetails();
    ASSERT_NE(nullptr, details[0]);
    // A null ends the array, after one detail here.
    EXPECT_EQ(nullptr, details[1]);
    EXPECT_NE(source->detailAt(0), details[0]);
    EXPECT_NE(source->detailAt(0), copy->detailAt(0));
    std::u16string before = take(source->toText());
    // Deleting the source first means that a node shared with a copy would be read after its
    // release below.
    delete source;

    EXPECT_EQ(before, take(copy->toText()));
    EXPECT_EQ(u"3.0 = idf\n  10.0 = docFreq\n", take(details[0]->toText()));
    delete details[0];
    delete[] details;

    Explanation copied(*copy);
    EXPECT_EQ(1, copied.detailCount());
    EXPECT_NE(copy->detailAt(0), copied.detailAt(0));
}

}  // namespace
}  // namespace search
}  // namespace vornix
