// The highlighter: which words each kind of query marks, fragments, ranking and escaping.
#include "vornix/search/Highlighter.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/SearchIndex.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/document/Field.h"
#include "vornix/queryparser/QueryParser.h"
#include "vornix/search/ConstantScoreQuery.h"
#include "vornix/search/PrefixFilter.h"
#include "vornix/search/RangeFilter.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace search {
namespace {

using document::Field;
using testsupport::DocPlan;
using testsupport::narrow;
using testsupport::SearchIndex;
using testsupport::u16;

const int32_t StoredText = Field::StoreYes | Field::IndexTokenized;
// Built on StoredText, so a field with vectors differs from a plain one in nothing but its term
// vector, and the two can be held to the same expected marks.
const int32_t StoredTextWithVectors =
    StoredText | Field::TermVectorYes | Field::TermVectorWithPositionsOffsets;

// The marked words of a set of fragments, in order, each as "[word]".
std::string markedWords(const std::vector<HighlightFragment>& fragments) {
    std::string words;
    for (const HighlightFragment& fragment : fragments) {
        // Span offsets count from the start of the fragment's own text, not of the field, and end
        // is one past the last character. A span of 4 to 9 in "the quick" gives "[quick]".
        for (const HighlightSpan& span : fragment.spans) {
            words +=
                "[" +
                narrow(fragment.text.substr(size_t(span.start), size_t(span.end - span.start))) +
                "]";
        }
    }
    return words;
}

// Callers put the returned query in a RefGuard, which drops the reference at the end of the scope.
// The converted text is a temporary that lives until the call is over, so its c_str() holds while
// parsing.
Query* parse(const std::string& text, const TCHAR* field, analysis::Analyzer* analyzer) {
    return queryParser::QueryParser::parse(u16(text).c_str(), field, analyzer);
}

// One document, its text stored in "plain" (no term vector) and in "vectors" (positions
// and offsets), and once more in a field that is indexed only.
class HighlighterTest : public ::testing::Test {
  protected:
    // The phrase cases rest on the word positions here, counted from 0: quick 1, brown 2, fox 3,
    // lazy 7, dog 8, quick 11, cat 12, sleeps 13. Adding or moving a word changes what they
    // expect.
    static constexpr const char* Text =
        "the quick brown fox jumps over the lazy dog while the quick cat sleeps";

    // All three fields hold the same text, so a different result between them can come only from
    // the way they are stored and indexed.
    HighlighterTest()
        : index(std::vector<DocPlan>{{{u"plain", u16(Text), StoredText},
                                      {u"vectors", u16(Text), StoredTextWithVectors},
                                      {u"hidden", u16(Text),
                                       Field::StoreNo | Field::IndexTokenized}}},
                {}) {}

    // The marked words of `query` over `field`, and the outcome.
    std::string marks(const std::string& query, const TCHAR* field,
                      Highlighter::Outcome* outcome = nullptr) {
        RefGuard<Query> q(parse(query, field, &analyzer));
        Highlighter highlighter(q.get(), index.reader, &analyzer);
        std::vector<HighlightFragment> fragments;
        // Document 0 is the one document of the index. The outcome is handed on when the caller
        // asked for it, while the marks are returned in either case.
        Highlighter::Outcome result = highlighter.fragments(0, field, fragments);
        if (outcome != nullptr) {
            *outcome = result;
        }
        return markedWords(fragments);
    }

    analysis::WhitespaceAnalyzer analyzer;
    SearchIndex index;
};

TEST_F(HighlighterTest, EachQueryKindMarksTheWordsItsRewrittenFormMatches) {
    struct Case {
        const char* query;
        const char* marked;
    };
    // Marks come in text order, not query order. "quick fox" has one word between its terms
    // (positions 1 and 3), so slop 0 misses and slop 1 matches. "fox quick" wants quick at 4 when
    // fox is at 3, but it stands at 1: three moves, so slop 2 misses and slop 3 matches. "dox~"
    // takes fox and dog, one edit away each. The exclusive range drops both its ends, and no word
    // lies between them. The document holds dog and brown, so the rows that prohibit them still
    // get marks in a document the whole query rejects.
    const Case cases[] = {
        {"fox", "[fox]"},
        {"fox dog", "[fox][dog]"},
        {"quick", "[quick][quick]"},
        // A phrase is marked where it matches, not wherever its words stand.
        {"\"quick brown\"", "[quick][brown]"},
        {"\"quick cat\"", "[quick][cat]"},
        {"\"quick fox\"", ""},
        {"\"quick fox\"~1", "[quick][fox]"},
        {"\"fox quick\"~2", ""},
        {"\"fox quick\"~3", "[quick][fox]"},
        {"qu*", "[quick][quick]"},
        {"l?zy", "[lazy]"},
        {"d?g", "[dog]"},
        {"dox~", "[fox][dog]"},
        {"[cat TO dog]", "[dog][cat]"},
        {"{cat TO dog}", ""},
        // Words of prohibited clauses are not marked.
        {"fox -dog", "[fox]"},
        {"+quick (lazy OR sleeps) -brown", "[quick][lazy][quick][sleeps]"},
        {"\"lazy dog\" OR ca*", "[lazy][dog][cat]"},
    };
    for (const Case& c : cases) {
        // Puts the query in the failure message, as the rows share the same expectations.
        SCOPED_TRACE(c.query);
        EXPECT_EQ(c.marked, marks(c.query, u"plain"));
        // The term vector's places give the same marks as analysing the text again.
        EXPECT_EQ(c.marked, marks(c.query, u"vectors"));
    }
}

TEST_F(HighlighterTest, TheConstantScoreFormOfAnExpansionMarksWhatItMatches) {
    RefGuard<index::Term> prefix(new index::Term(u"plain", u"qu"));
    RefGuard<Filter> byPrefix(new PrefixFilter(prefix.get()));
    // The two flags leave out the lower end and take in the upper one, so cat stays unmarked and
    // dog is marked.
    RefGuard<Filter> byRange(new RangeFilter(u"plain", u"cat", u"dog", false, true));
    // The pairs carry bare pointers. The guards above own the filters and outlive the loop, so the
    // pointers stay good for both rounds.
    for (const auto& [filter, marked] :
         {std::pair<Filter*, const char*>{byPrefix.get(), "[quick][quick]"},
          std::pair<Filter*, const char*>{byRange.get(), "[dog]"}}) {
        RefGuard<Query> query(new ConstantScoreQuery(filter));
        Highlighter highlighter(query.get(), index.reader, &analyzer);
        std::vector<HighlightFragment> fragments;
        highlighter.fragments(0, u"plain", fragments);
        EXPECT_EQ(marked, markedWords(fragments));
    }
}

// The hidden field indexes the same text, fox included, but keeps no text to cut a fragment from.
// That must be told apart from a stored text in which the word does not occur, though both give no
// marks.
TEST_F(HighlighterTest, TellsAFieldNotStoredFromOneWithoutMatches) {
    Highlighter::Outcome outcome;
    // The outcome has no value until marks() fills it, so each call has to come before the check
    // that reads it.
    EXPECT_EQ("", marks("fox", u"hidden", &outcome));
    EXPECT_EQ(Highlighter::FieldNotStored, outcome);
    EXPECT_EQ("", marks("absent", u"plain", &outcome));
    EXPECT_EQ(Highlighter::NoMatch, outcome);
    EXPECT_EQ("[fox]", marks("fox", u"plain", &outcome));
    EXPECT_EQ(Highlighter::Matched, outcome);
}

TEST_F(HighlighterTest, AWordOfAnotherFieldIsNotMarked) {
    // The prefix binds to fox alone, while dog falls to the default field, plain. The word fox
    // stands in the text of plain too and must still stay unmarked there.
    EXPECT_EQ("[dog]", marks("vectors:fox dog", u"plain"));
}

// A long text of numbered words; the words named in `rare` stand once each.
std::u16string numberedText(int32_t words) {
    std::string text;
    for (int32_t i = 0; i < words; ++i) {
        // The number makes each word distinct, and each seventh word has the longer stem: three
        // words give "common0 w1 w2". No space stands at either end, so callers add their own
        // around it.
        text += (i > 0 ? " " : "") + std::string(i % 7 == 0 ? "common" : "w") + std::to_string(i);
    }
    return u16(text);
}

TEST(HighlighterFragments, CutAtWordBoundariesNearTheSizeAndRankedByIdf) {
    // "rare" stands in one document, "often" in all three; "rare" weighs more.
    const std::u16string text = u"often " + numberedText(200) + u" rare " + numberedText(200) +
                                u" often " + numberedText(50);
    const int32_t flags = StoredText;
    // The long text is document 0. Its 200-word runs are 1034 characters each, far more than a
    // fragment may hold, so "rare" and the two "often" cannot share one.
    SearchIndex index(std::vector<DocPlan>{{{u"body", text, flags}},
                                           {{u"body", u"often", flags}},
                                           {{u"body", u"often again", flags}}},
                      {});
    analysis::WhitespaceAnalyzer analyzer;
    RefGuard<Query> query(parse("often rare", u"body", &analyzer));
    Highlighter highlighter(query.get(), index.reader, &analyzer);
    // Three places match but two fragments are allowed, so one of the two "often" places has to
    // give way to the better "rare".
    highlighter.setMaxFragments(2);
    std::vector<HighlightFragment> fragments;
    ASSERT_EQ(Highlighter::Matched, highlighter.fragments(0, u"body", fragments));
    ASSERT_EQ(2u, fragments.size());
    EXPECT_EQ("[rare]", markedWords({fragments[0]}));
    EXPECT_EQ("[often]", markedWords({fragments[1]}));
    EXPECT_GT(fragments[0].score, fragments[1].score);
    for (const HighlightFragment& f : fragments) {
        SCOPED_TRACE(narrow(f.text));
        // Fragment offsets count from the start of the whole text and the end is exclusive, so
        // cutting the source at them must give the fragment back exactly.
        EXPECT_EQ(text.substr(size_t(f.startOffset), size_t(f.endOffset - f.startOffset)), f.text);
        // No fragment size is set here, so these bounds apply to the size the highlighter starts
        // with. The lower one catches fragments cut much too short.
        EXPECT_LE(f.text.size(), 160u);
        EXPECT_GE(f.text.size(), 120u);
        // Whole words: a space or the text's edge on either side.
        EXPECT_TRUE(f.startOffset == 0 || text[size_t(f.startOffset) - 1] == u' ');
        EXPECT_TRUE(size_t(f.endOffset) == text.size() || text[size_t(f.endOffset)] == u' ');
        EXPECT_NE(u' ', f.text.front());
        EXPECT_NE(u' ', f.text.back());
    }
    // The marked text joins the fragments, best first.
    const std::u16string marked = highlighter.markedText(fragments);
    EXPECT_NE(std::u16string::npos, marked.find(u"<b>rare</b>"));
    // If the separator were missing, find() would return npos, the largest value, and the
    // comparison after this one would fail.
    EXPECT_LT(marked.find(u"<b>rare</b>"), marked.find(u" \u2026 "));
    EXPECT_LT(marked.find(u" \u2026 "), marked.find(u"<b>often</b>"));
}

TEST(HighlighterFragments, WithoutAMatchTheTextStartsTheSnippet) {
    analysis::WhitespaceAnalyzer analyzer;
    RefGuard<Query> query(parse("absent", u"body", &analyzer));
    // No reader is needed, because fragmentsOfText() is given the field's values directly.
    Highlighter highlighter(query.get(), nullptr, &analyzer);
    highlighter.setFragmentSize(12);
    std::vector<HighlightFragment> fragments;
    EXPECT_EQ(Highlighter::NoMatch,
              highlighter.fragmentsOfText(u"body", {u"", u"one two three four"}, fragments));
    ASSERT_EQ(1u, fragments.size());
    // With a size of 12, "one two" (7 characters) fits and "one two three" (13) does not, so the
    // cut falls back to the word before. The empty first value is passed over, which makes the
    // value index 1.
    EXPECT_EQ(u"one two", fragments[0].text);
    EXPECT_EQ(1, fragments[0].valueIndex);
    EXPECT_TRUE(fragments[0].spans.empty());
}

TEST(HighlighterFragments, MarkedTextIsEscapedForHtmlMarkersOnly) {
    analysis::WhitespaceAnalyzer analyzer;
    RefGuard<Query> query(parse("fox", u"body", &analyzer));
    Highlighter highlighter(query.get(), nullptr, &analyzer);
    std::vector<HighlightFragment> fragments;
    // The fragments are made once and rendered three times below. They keep the raw text and the
    // spans, so a change of markers needs no new search.
    ASSERT_EQ(Highlighter::Matched,
              highlighter.fragmentsOfText(u"body", {u"a <i> & \"b\" fox 'c'"}, fragments));
    EXPECT_EQ(u"a &lt;i&gt; &amp; &quot;b&quot; <b>fox</b> &#39;c&#39;",
              highlighter.markedText(fragments));
    // The marker's own quotes come out as given. Escaping is for the text around the markers, not
    // for the markers.
    highlighter.setMarkers(u"<em class=\"m\">", u"</em>");
    EXPECT_EQ(u"a &lt;i&gt; &amp; &quot;b&quot; <em class=\"m\">fox</em> &#39;c&#39;",
              highlighter.markedText(fragments));
    // With markers that are not HTML the text has to come out unchanged, since entities would then
    // show up as plain characters.
    highlighter.setMarkers(u"[", u"]");
    EXPECT_EQ(u"a <i> & \"b\" [fox] 'c'", highlighter.markedText(fragments));
}

TEST(HighlighterFragments, ALongFieldIsCutInOnePass) {
    // Some 6 MB of words with the matches far apart: every match is found, and the work
    // stays linear (one lookup per distinct word), so this runs in a blink.
    std::u16string text;
    const int32_t words = 1000000;
    // A filler word takes 5 or 6 characters with its space, "hay7 " or "hay42 ", so six for each
    // word is enough and the string never has to grow.
    text.reserve(size_t(words) * 6);
    for (int32_t i = 0; i < words; ++i) {
        // The remainder keeps the text to 97 different filler words, 98 with "needle", however
        // long it gets. The matches stand at words 10 and 999990.
        text +=
            (i == 10 || i == words - 10) ? u"needle " : u"hay" + u16(std::to_string(i % 97)) + u" ";
    }
    analysis::WhitespaceAnalyzer analyzer;
    RefGuard<Query> query(parse("needle", u"body", &analyzer));
    Highlighter highlighter(query.get(), nullptr, &analyzer);
    highlighter.setMaxFragments(5);
    std::vector<HighlightFragment> fragments;
    ASSERT_EQ(Highlighter::Matched, highlighter.fragmentsOfText(u"body", {text}, fragments));
    // Five fragments are allowed but two come back: the limit is not filled up with fragments that
    // have no match.
    ASSERT_EQ(2u, fragments.size());
    EXPECT_EQ("[needle][needle]", markedWords(fragments));
}

}  // namespace
}  // namespace search
}  // namespace vornix
