// The suggester: misspellings corrected into frequent nearby terms, correct words kept.
#include "vornix/search/Suggester.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/SearchIndex.h"
#include "vornix/analysis/SimpleAnalyzer.h"

namespace vornix {
namespace search {
namespace {

using testsupport::narrow;
using testsupport::SearchIndex;
using testsupport::u16;

// "memory" in five documents, "kernel" in four, "barrier" in three; "memoir" in one. Each
// test has its own index, so nothing of it outlives the test.
class SuggesterTest : public ::testing::Test {
  protected:
    SearchIndex corpus{{"memory kernel", "memory kernel barrier", "memory barrier", "memory kernel",
                        "memory kernel barrier", "memoir of a life"}};
};

TEST_F(SuggesterTest, CorrectsADroppedDoubledOrSwappedLetter) {
    analysis::SimpleAnalyzer analyzer;
    Suggester suggester(corpus.reader, &analyzer);
    struct Case {
        const char* word;
        const char* suggestion;
    };
    const Case cases[] = {
        {"memry", "memory"},
        {"memmory", "memory"},
        {"mmeory", "memory"},
        {"emmory", "memory"},
        {"kernle", "kernel"},
        {"kernell", "kernel"},
        {"barier", "barrier"},
        {"baarrier", "barrier"},
        // Too far, or a word of four letters with two slips.
        {"mxmxxy", ""},
        {"krnl", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        int32_t docFreq = -1;
        EXPECT_EQ(c.suggestion, narrow(suggester.suggestTerm(u"body", u16(c.word), &docFreq)));
        EXPECT_EQ(std::string(c.suggestion).empty() ? 0 : 1, docFreq > 0 ? 1 : 0);
    }
}

TEST_F(SuggesterTest, ACorrectRareWordWithHitsIsLeftAlone) {
    analysis::SimpleAnalyzer analyzer;
    Suggester suggester(corpus.reader, &analyzer);
    EXPECT_EQ(u"memoir of life", suggester.suggestQuery(u"memoir of life", {u"body"}));
    // Asked to, it corrects rare words too, into more frequent ones only.
    suggester.setMaxDocFreq(1);
    EXPECT_EQ(u"memory", suggester.suggestQuery(u"memoir", {u"body"}));
    // The most frequent word itself has nothing to turn into.
    EXPECT_EQ(u"", suggester.suggestTerm(u"body", u"memory"));
}

TEST_F(SuggesterTest, CorrectsTheWordsOfAQueryTextAndKeepsItsSyntax) {
    analysis::SimpleAnalyzer analyzer;
    Suggester suggester(corpus.reader, &analyzer);
    struct Case {
        const char* text;
        const char* corrected;
    };
    const Case cases[] = {
        {"Memry AND barier", "memory AND barrier"},
        {"+kernle -(memry)", "+kernel -(memory)"},
        {"body:kernle", "body:kernel"},
        {"id:kernle", "id:kernle"},
        {"\"memry barier\" kernle", "\"memry barier\" kernel"},
        {"memr* memry~ memry^2", "memr* memry~ memry^2"},
        {"memory barrier", "memory barrier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.corrected, narrow(suggester.suggestQuery(u16(c.text), {u"body", u"id"})));
    }
}

}  // namespace
}  // namespace search
}  // namespace vornix
