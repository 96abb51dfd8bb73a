// Query texts and the trees the parsers build from them, shown by their text forms.
#include "vornix/queryparser/QueryParser.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "support/SearchIndex.h"
#include "support/TestSeed.h"
#include "support/TestText.h"
#include "vornix/analysis/KeywordTokenizer.h"
#include "vornix/analysis/SimpleAnalyzer.h"
#include "vornix/analysis/StopAnalyzer.h"
#include "vornix/analysis/Token.h"
#include "vornix/analysis/TokenStream.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/queryparser/MultiFieldQueryParser.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/FuzzyQuery.h"
#include "vornix/search/PhraseQuery.h"
#include "vornix/search/Query.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/Intern.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Reader.h"
#include "vornix/util/RefGuard.h"

using namespace vornix::queryParser;
using vornix::RefGuard;
using vornix::analysis::Analyzer;
using vornix::search::BooleanQuery;
using vornix::search::Query;
using vornix::testsupport::narrow;

namespace {

// The text form of a query with every field written, or "(none)" for no query.
std::string textOf(Query* query, const TCHAR* field = u"") {
    // A parse can leave no query at all, for example when the analyzer drops every word, so null
    // gets a text of its own that the cases can expect.
    if (query == nullptr) {
        return "(none)";
    }
    // toString hands over a new array, which the unique_ptr frees with delete[].
    std::unique_ptr<TCHAR[]> text(query->toString(field));
    return narrow(text.get());
}

// Gives "fast" the synonym "quick" at the same position, and "wifi" the synonyms "wi" and
// "fi" at two positions of their own.
class SynonymAnalyzer : public Analyzer {
  public:
    // Wraps another token stream and slips extra tokens in behind certain words. The words to come
    // wait in pending, and the input is asked again only when that is empty.
    class Stream : public vornix::analysis::TokenStream {
      public:
        // Takes over the caller's reference to the input without adding one; the destructor
        // releases it.
        explicit Stream(vornix::analysis::TokenStream* input_) : input(input_) {}
        ~Stream() override { vornix::releaseRef(input); }
        // For "fast car" the calls give "fast", then "quick" with increment 0, then "car", then
        // false. An increment of 0 puts a token at the same position as the one before it.
        bool next(vornix::analysis::Token* token) override {
            if (!pending.empty()) {
                token->set(pending.front().c_str(), 0, 0);
                token->setPositionIncrement(pendingIncrement);
                // Erased only after set has read the string through its pointer.
                pending.erase(pending.begin());
                return true;
            }
            if (!input->next(token)) {
                return false;
            }
            // The comparison is exact and the whitespace analyzer keeps case, so "Fast" gets no
            // synonym. The word itself goes out in this call; what is queued here follows in the
            // next ones.
            std::u16string text = token->termText();
            if (text == u"fast") {
                pending = {u"quick"};
                pendingIncrement = 0;
            } else if (text == u"wifi") {
                // Both words are given increment 0, so they come out at the position of "wifi".
                pending = {u"wi", u"fi"};
                pendingIncrement = 0;
            }
            return true;
        }
        void close() override { input->close(); }

      private:
        vornix::analysis::TokenStream* input;
        std::vector<std::u16string> pending;
        // Assigned whenever pending is filled, so the initial value is not used for a queued word.
        int32_t pendingIncrement = 1;
    };

    vornix::analysis::TokenStream* tokenStream(const TCHAR* fieldName,
                                               vornix::util::Reader* reader) override {
        // The new Stream owns the whitespace stream it wraps, and the caller owns the Stream.
        return new Stream(whitespace.tokenStream(fieldName, reader));
    }

  private:
    vornix::analysis::WhitespaceAnalyzer whitespace;
};

// A query text and the form its parsed query must have, with terms of the field "body" written
// without their field name.
struct ParseCase {
    std::u16string query;
    std::string text;
};

// Parses the cases one after another with the same parser, so state left behind by one text would
// show in the next.
void expectParses(QueryParser& parser, const std::vector<ParseCase>& cases) {
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(narrow(c.query));
        try {
            RefGuard<Query> query(parser.parse(c.query.c_str()));
            EXPECT_EQ(textOf(query.get(), u"body"), c.text);
        } catch (const KavrelError& e) {
            // Turns an unexpected error into a failure of this case alone; the remaining cases
            // still run.
            ADD_FAILURE() << "error " << e.number() << ": " << e.narrowMessage();
        }
    }
}

}  // namespace

// AND makes the clauses on both sides required, while OR leaves them as they are: "a and b or c"
// gives "+a +b c". A lone clause that isn't prohibited loses its boolean query, so "+a" becomes
// "a". A field before a group applies to the words inside it, and an unmatched closing parenthesis
// ends the query: "a) b" is just "a".
TEST(QueryParserTest, TextFormsOfParsedQueries) {
    vornix::analysis::WhitespaceAnalyzer analyzer;
    QueryParser parser(u"body", &analyzer);
    expectParses(parser,
                 {
                     {u"apple", "apple"},
                     {u"+apple -pie banana", "+apple -pie banana"},
                     {u"a AND b", "+a +b"},
                     {u"a and b or c", "+a +b c"},
                     {u"a && b || c", "+a +b c"},
                     {u"a OR b", "a b"},
                     {u"NOT a b", "-a b"},
                     {u"a !b", "a -b"},
                     {u"-a AND b", "-a +b"},
                     {u"+a", "a"},
                     // A lone prohibited clause keeps its boolean query: it matches nothing.
                     {u"-a", "-a"},
                     {u"a^2", "a^2.0"},
                     {u"a^0.5 b", "a^0.5 b"},
                     {u"title:\"quick fox\"~2^3", "title:\"quick fox\"~2^3.0"},
                     {u"\"quick fox\"", "\"quick fox\""},
                     {u"\"quick fox\"^2", "\"quick fox\"^2.0"},
                     {u"\"single\"", "single"},
                     {u"\"\"", "(none)"},
                     {u"(a b)^2", "(a b) 2"},
                     {u"(a b) c", "(a b) c"},
                     {u"+(a b) -(c d)", "+(a b) -(c d)"},
                     {u"title:(+apple -pie)", "+title:apple -title:pie"},
                     {u"a title:b", "a title:b"},
                     {u"test*", "test*"},
                     {u"Te?t", "te?t"},
                     {u"TE*T", "te*t"},
                     {u"roam~", "roam~0.5"},
                     {u"roam^2~", "roam^2.0~0.5"},
                     {u"roam~^2", "roam^2.0~0.5"},
                     {u"[a TO c]", "[a TO c]"},
                     {u"{a TO c}", "{a TO c}"},
                     {u"[A TO C]", "[a TO c]"},
                     {u"date:[2005 TO 2006]^2", "date:[2005 TO 2006]^2.0"},
                     {u"[a]", "[a TO NULL]"},
                     {u"[]", "(none)"},
                     {u"a) b", "a"},
                     {u"wi\\-fi", "wi-fi"},
                     {u"a\\:b:c", "a:b:c"},
                     {u"2005 3.14", "2005 3.14"},
                     {u"^ a", "a"},
                     {u"a ~ b", "a~0.5 b"},
                     {u"\"a b\"~10", "\"a b\"~10"},
                 });
}

// A parser of type Base that counts the texts reaching its parse over a reader and those
// of them the lexer read (the reader left past its start, or an empty text), records the
// clauses appended, and whose grammar can be run directly on a text.
template <class Base>
class GrammarCounting : public Base {
  public:
    using Base::Base;
    using Base::parse;
    // The parse of a text is expected to come through this virtual method, so counting here shows
    // both that it was reached and which route the text then took.
    Query* parse(vornix::util::Reader* reader) override {
        ++readerParses;
        Query* query = nullptr;
        try {
            query = Base::parse(reader);
        } catch (...) {
            // The route is noted for failed parses too, since a text with a syntax error must
            // still have reached the grammar. The error then goes on unchanged.
            noteRoute(reader);
            throw;
        }
        noteRoute(reader);
        return query;
    }
    void noteRoute(vornix::util::Reader* reader) {
        // A position past 0 means the lexer has consumed something. An empty text stays at 0 even
        // when lexed, so one unit is read to tell it apart: -1 means there was nothing to read.
        // That read uses up a unit, so this may run only once the parse is over.
        if (reader->position() > 0 || reader->read() == -1) {
            ++grammarParses;
        }
    }
    void appendClause(ClauseList& clauses, int32_t conj, int32_t mods, Query* query) override {
        // The text is taken before the base gets the query, because the base may take it over or
        // release it. Modifiers and conjunction go in as numbers, so clauses that look alike but
        // were joined differently still compare as different.
        appended += std::to_string(conj) + "/" + std::to_string(mods) + " " + textOf(query) + "; ";
        Base::appendClause(clauses, conj, mods, query);
    }
    // The grammar's query of text: the lexer over a reader of it.
    Query* parseByGrammar(const TCHAR* text) {
        // The qualified call goes past the override above, so it leaves both counters alone.
        // appendClause is still reached virtually, which lets the test compare the clauses of both
        // routes.
        vornix::util::StringReader reader(text);
        return Base::parse(&reader);
    }
    // The counters and the record keep growing from parse to parse; a test resets them before the
    // parse it wants to measure.
    int32_t readerParses = 0;
    int32_t grammarParses = 0;
    std::string appended;
};

// A parse's outcome: the query's text form with every field written, or the error.
std::string outcomeOf(const std::function<Query*()>& parse) {
    // Takes a callable rather than a query so that the parse runs inside the try. Results and
    // errors both become strings, and one comparison covers either outcome. Other exception types
    // pass through and fail the test.
    try {
        RefGuard<Query> query(parse());
        return textOf(query.get());
    } catch (const KavrelError& e) {
        return "error " + std::to_string(e.number()) + ": " + e.narrowMessage();
    }
}

// Plain words and quoted phrases are read without the lexer; the query must be the one the
// grammar builds, and anything else must still reach the grammar.
TEST(QueryParserTest, PlainTextsGiveTheGrammarsQueryWithoutTheLexer) {
    // plain tells whether the text is expected to be handled without the lexer. It affects only
    // the route: the query or error must match the grammar's in both cases.
    struct Case {
        std::u16string text;
        bool plain;
    };
    // Forty two-letter words, from "wa" to "wz" and then from "wa" again. They are all plain, yet
    // a text with this many is expected to go to the grammar.
    const std::u16string manyWords = [] {
        std::u16string words;
        for (int i = 0; i < 40; ++i) {
            words += u"w" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u" ";
        }
        return words;
    }();
    // Operator words make a text non-plain in any case, but not inside quotes. The signs & and |
    // count as operators only as the separate words && and ||, so "a&&b" is plain while "a && b"
    // is not. An unclosed quote, or a slop or boost after a closed one, needs the grammar as well.
    const std::vector<Case> cases = {
        {u"apple", true},
        {u"Apple Pie", true},
        {u"  apple\t\npie  ", true},
        {u"\"quick fox\"", true},
        {u"\"single\"", true},
        {u"\"\"", true},
        {u"a \"b c\" d", true},
        {u"abc\"def ghi\"", true},
        {u"\"abc\"def", true},
        {u"\"a + b: (c)\" d", true},
        {u"\"and\" \"or\"", true},
        {u"2005 3.14", true},
        {u"2005", true},
        {u"a\rb", true},
        {u"a\u00a0b", true},
        {u"a\u3000b", true},
        {u"caf\u00e9 na\u00efve", true},
        {u"& | a&&b a||b", true},
        {u"the fast car", true},
        {u"the", true},
        {u"the \"an a\" fox", true},
        {u"wifi", true},
        {u"x.y@z", true},
        {manyWords, false},
        {std::u16string(300, u'x') + u" y", true},
        {u"and", false},
        {u"a Or b", false},
        {u"NOT a", false},
        {u"a && b", false},
        {u"a || b", false},
        {u"e-mail", false},
        {u"+a b", false},
        {u"a !b", false},
        {u"title:apple", false},
        {u"(a b)", false},
        {u"a)", false},
        {u"a^2", false},
        {u"roam~", false},
        {u"\"a b\"~2", false},
        {u"\"a b\"^2", false},
        {u"\"open", false},
        {u"wi\\-fi", false},
        {u"te?t", false},
        {u"test*", false},
        {u"*a", false},
        {u"a ]", false},
        {u"[a TO b]", false},
        {u"{a TO b}", false},
        {u"", false},
        {u" \t ", false},
    };
    vornix::analysis::WhitespaceAnalyzer whitespace;
    vornix::analysis::SimpleAnalyzer simple;
    vornix::analysis::StopAnalyzer stop;
    SynonymAnalyzer synonyms;
    // The null entry ends the list, as no count is passed along with it.
    const TCHAR* fields[] = {u"title", u"body", nullptr};
    FieldBoosts boosts = {{u"title", 2.0}};
    // Each parser changes something the shortcut has to respect as the grammar does: lowercasing
    // with a default slop, dropped stop words with AND as the operator, several tokens at one
    // position, and words spread over fields with a boost.
    GrammarCounting<QueryParser> plainWords(u"body", &whitespace);
    GrammarCounting<QueryParser> sloppy(u"body", &simple);
    sloppy.setDefaultSlop(2);
    GrammarCounting<QueryParser> requiring(u"body", &stop);
    requiring.setOperator(OperatorAnd);
    GrammarCounting<QueryParser> synonymous(u"body", &synonyms);
    GrammarCounting<MultiFieldQueryParser> spread(fields, &simple, &boosts);
    // Generic because the parsers are of two different types, one built on QueryParser and one on
    // MultiFieldQueryParser.
    auto check = [&](const char* name, auto& parser) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": '" + narrow(c.text) + "'");
            parser.appended.clear();
            // The grammar runs first and its clauses are saved, then the record is cleared.
            // Otherwise the second parse would append to the first one's clauses and the
            // comparison would fail.
            const std::string expected =
                outcomeOf([&] { return parser.parseByGrammar(c.text.c_str()); });
            const std::string expectedClauses = parser.appended;
            parser.appended.clear();
            parser.grammarParses = 0;
            parser.readerParses = 0;
            EXPECT_EQ(outcomeOf([&] { return parser.parse(c.text.c_str()); }), expected);
            // Compares the separate appendClause calls, which can differ even when the finished
            // queries have the same text form.
            EXPECT_EQ(parser.appended, expectedClauses);
            // A subclass's parse over a reader sees every text, plain or not.
            EXPECT_EQ(parser.readerParses, 1);
            EXPECT_EQ(parser.grammarParses, c.plain ? 0 : 1);
        }
    };
    check("whitespace", plainWords);
    check("simple, slop 2", sloppy);
    check("stop words, AND", requiring);
    check("synonyms", synonymous);
    check("multi-field", spread);
}

// Random texts of words, spaces, quotes and the characters next to the operators: the same
// query as the grammar's, and over an index the same hits with the same scores.
TEST(QueryParserTest, RandomPlainTextsFindWhatTheGrammarFinds) {
    const vornix::testsupport::TestSeed seed(20261226u);
    std::mt19937 random(seed.value);
    // Space and quote are listed twice to be drawn more often, which gives more separate words and
    // more closed phrases. The operator words and "-" send some of the texts to the grammar.
    const std::vector<std::u16string> pieces = {
        u"fox", u"quick", u"lazy", u"dog", u"the", u"brown", u"Fox", u"zz",     u"42",
        u"a1",  u" ",     u" ",    u"  ",  u"\t",  u"\n",    u"\r",  u"\"",     u"\"",
        u"&",   u"|",     u".",    u"and", u"Or",  u"not",   u"-",   u"\u00e9", u"\u00a0",
    };
    std::vector<std::string> bodies;
    // The draw below uses the literal 8, the number of words here; change both together.
    const char* const words[] = {"fox", "quick", "lazy", "dog", "the", "brown", "zz", "42"};
    for (int d = 0; d < 40; ++d) {
        std::string body;
        // Bodies hold one to seven words: d = 0 gives one, d = 6 seven, and d = 7 one again.
        // Different lengths and repeated words help to give hits different scores.
        for (int w = 0; w < 1 + d % 7; ++w) {
            body += std::string(words[random() % 8]) + " ";
        }
        bodies.push_back(body);
    }
    vornix::testsupport::SearchIndex index(bodies);
    vornix::analysis::SimpleAnalyzer simple;
    const TCHAR* fields[] = {u"body", u"id", nullptr};
    GrammarCounting<MultiFieldQueryParser> parser(fields, &simple);
    int32_t plainTexts = 0;
    for (int round = 0; round < 3000; ++round) {
        std::u16string text;
        const size_t length = random() % 9;
        for (size_t i = 0; i < length; ++i) {
            text += pieces[random() % pieces.size()];
        }
        SCOPED_TRACE("round " + std::to_string(round) + ": '" + narrow(text) + "'");
        // Stays empty when the grammar succeeds, so it serves both as the expected message and as
        // the sign that there was no error.
        std::string grammarError;
        // Declared outside the try so that the query lives on for the search below.
        RefGuard<Query> byGrammar;
        try {
            byGrammar.reset(parser.parseByGrammar(text.c_str()));
        } catch (const KavrelError& e) {
            grammarError = e.narrowMessage();
        }
        parser.grammarParses = 0;
        RefGuard<Query> parsed;
        try {
            parsed.reset(parser.parse(text.c_str()));
        } catch (const KavrelError& e) {
            // If parse fails, the grammar must have failed with the same message. There is no
            // query to search with, so the round ends here.
            EXPECT_EQ(e.narrowMessage(), grammarError);
            continue;
        }
        // Counts the texts that never reached the lexer.
        plainTexts += parser.grammarParses == 0 ? 1 : 0;
        // Covers the opposite case, where the grammar failed but parse gave a query.
        ASSERT_EQ(grammarError, "");
        ASSERT_EQ(textOf(parsed.get()), textOf(byGrammar.get()));
        // The text forms already agree, so the grammar gave no query either and there is nothing
        // to search.
        if (parsed.get() == nullptr) {
            continue;
        }
        std::unique_ptr<vornix::search::TopDocs> expected(
            index.searcher->searchTop(byGrammar.get(), nullptr, 50));
        std::unique_ptr<vornix::search::TopDocs> found(
            index.searcher->searchTop(parsed.get(), nullptr, 50));
        // The total number of matches is compared apart from the number of hits returned, which
        // the limit of 50 could cut short.
        ASSERT_EQ(found->matchCount, expected->matchCount);
        ASSERT_EQ(found->topHitCount, expected->topHitCount);
        for (int32_t i = 0; i < found->topHitCount; ++i) {
            EXPECT_EQ(found->topHits[i].doc, expected->topHits[i].doc);
            // Exact equality is meant: the same query on the same index must go through the same
            // arithmetic, so a tolerance would only hide a difference in the trees.
            EXPECT_EQ(found->topHits[i].score, expected->topHits[i].score);
        }
    }
    // Most texts of these pieces are plain.
    EXPECT_GT(plainTexts, 1000);
}

// Words are required unless something says otherwise. OR also lifts the requirement from the
// clause before it, so "a b OR c" gives "+a b c", but it leaves a prohibited clause prohibited:
// "-a OR b" gives "-a b".
TEST(QueryParserTest, RequiredOperatorMode) {
    vornix::analysis::WhitespaceAnalyzer analyzer;
    QueryParser parser(u"body", &analyzer);
    parser.setOperator(OperatorAnd);
    expectParses(parser, {
                             {u"a b", "+a +b"},
                             {u"a OR b", "a b"},
                             {u"a b OR c", "+a b c"},
                             {u"a -b", "+a -b"},
                             {u"-a OR b", "-a b"},
                         });
}

TEST(QueryParserTest, AnalysisShapesTheLeaves) {
    vornix::analysis::SimpleAnalyzer simple;
    QueryParser lowercasing(u"body", &simple);
    // The default slop applies only where the text gives none; an explicit "~4" replaces it.
    lowercasing.setDefaultSlop(1);
    expectParses(
        lowercasing,
        {
            // One word that analyses into two tokens becomes a phrase with the default slop.
            {u"Wi\\-Fi", "\"wi fi\"~1"},
            {u"\"Quick Brown\"", "\"quick brown\"~1"},
            {u"\"Quick Brown\"~4", "\"quick brown\"~4"},
            {u"2005", "(none)"},
            {u"2005 x", "x"},
        });

    // A clause whose words are all dropped vanishes together with its + or -, so "+the -an fox" is
    // left with the single clause "fox" and needs no boolean query.
    vornix::analysis::StopAnalyzer stop;
    QueryParser stopping(u"body", &stop);
    expectParses(stopping, {
                               {u"the", "(none)"},
                               {u"the a an", "(none)"},
                               {u"the fox", "fox"},
                               {u"+the -an fox", "fox"},
                               {u"title:(the)", "(none)"},
                           });

    // The range bounds and the prefix come out in lower case although they are not plain words.
    vornix::analysis::standard::StandardAnalyzer standard;
    QueryParser standardParser(u"body", &standard);
    expectParses(standardParser, {
                                     {u"[Alpha TO Omega]", "[alpha TO omega]"},
                                     {u"Apple*", "apple*"},
                                 });

    // Tokens at one position become alternatives in a boolean query. With other clauses around,
    // the alternatives form a group and the + applies to the group: "+(fast quick) car".
    SynonymAnalyzer synonyms;
    QueryParser synonymParser(u"body", &synonyms);
    expectParses(synonymParser, {
                                    {u"fast", "fast quick"},
                                    {u"+fast car", "+(fast quick) car"},
                                });
    // Alternatives at one position inside a phrase are refused with an error rather than searched
    // as an ordinary phrase.
    VORNIX_EXPECT_ERROR(synonymParser.parse(u"\"fast car\""), ErrorUnsupportedOperation,
                        "MultiPhraseQuery NOT Implemented");
}

// Covers wildcard, prefix, fuzzy and range terms, which are lowercased by default as the "TE*T"
// case of the text-form test shows. "Apple" is the control: as a plain word it depends on the
// analyzer alone.
TEST(QueryParserTest, ExpandedTermsKeepTheirCaseWhenAsked) {
    vornix::analysis::WhitespaceAnalyzer analyzer;
    QueryParser parser(u"body", &analyzer);
    parser.setLowercaseExpandedTerms(false);
    expectParses(parser, {
                             {u"Te?t", "Te?t"},
                             {u"Test*", "Test*"},
                             {u"Roam~", "Roam~0.5"},
                             {u"[A TO C]", "[A TO C]"},
                             {u"Apple", "Apple"},
                         });
}

// Range bounds: the separator TO in any case; a bound the analyzer drops (a stop word)
// keeps its own text, lowercased as the parser's settings say.
TEST(QueryParserTest, RangeBoundsKeepTheirPlaceWhateverTheAnalyzerDrops) {
    // The standard analyzer drops "s", "t", "their" and "the" as stop words, so these bounds come
    // from the query text. The last case has no separator at all and still reads as two bounds.
    vornix::analysis::standard::StandardAnalyzer standard;
    QueryParser parser(u"body", &standard);
    expectParses(parser, {
                             {u"[s TO t]", "[s TO t]"},
                             {u"[their TO zz]", "[their TO zz]"},
                             {u"{The TO Zebra}", "{the TO zebra}"},
                             {u"[apple to pie]", "[apple TO pie]"},
                             {u"[apple To pie]", "[apple TO pie]"},
                             {u"[apple pie]", "[apple TO pie]"},
                         });
    vornix::analysis::SimpleAnalyzer simple;
    QueryParser lowering(u"body", &simple);
    expectParses(lowering, {{u"[apple TO pie]", "[apple TO pie]"}, {u"[A TO B]", "[a TO b]"}});
    QueryParser keeping(u"body", &simple);
    // The setting does not shield a bound from the analyzer: SimpleAnalyzer lowercases "Apple" and
    // its token is the one used.
    keeping.setLowercaseExpandedTerms(false);
    expectParses(keeping, {{u"[Apple TO pie]", "[apple TO pie]"}});
    QueryParser keepingCase(u"body", &standard);
    // Here "The" is dropped as a stop word and lowercasing is off, so the bound stays exactly as
    // typed.
    keepingCase.setLowercaseExpandedTerms(false);
    expectParses(keepingCase, {{u"[The TO zz]", "[The TO zz]"}});
}

// The text form alone can't tell some kinds apart, since a term and a prefix may print alike, so
// the query's own kind is asked. "(a)" shows that parentheses around one word leave no boolean
// query.
TEST(QueryParserTest, ParsedQueriesHaveTheirKinds) {
    vornix::analysis::WhitespaceAnalyzer analyzer;
    struct Case {
        std::u16string query;
        const TCHAR* kind;
    };
    const Case cases[] = {
        {u"a", u"TermQuery"},    {u"a b", u"BooleanQuery"},    {u"\"a b\"", u"PhraseQuery"},
        {u"a*", u"PrefixQuery"}, {u"a*b", u"WildcardQuery"},   {u"a?", u"WildcardQuery"},
        {u"a~", u"FuzzyQuery"},  {u"[a TO b]", u"RangeQuery"}, {u"(a)", u"TermQuery"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.query));
        RefGuard<Query> query(QueryParser::parse(c.query.c_str(), u"body", &analyzer));
        // Fatal, because the next line calls through the pointer.
        ASSERT_NE(query.get(), nullptr);
        EXPECT_TRUE(query->instanceOf(c.kind)) << narrow(query->getQueryName());
    }
    RefGuard<Query> fuzzy(QueryParser::parse(u"roam~", u"body", &analyzer));
    // The cast is unchecked; it rests on the loop above, which found "a~" to be a FuzzyQuery. The
    // 0.5 is the similarity used when the text gives no number.
    EXPECT_EQ(static_cast<vornix::search::FuzzyQuery*>(fuzzy.get())->getMinSimilarity(), 0.5);
    RefGuard<Query> phrase(QueryParser::parse(u"title:\"quick fox\"~2^3", u"body", &analyzer));
    // Relies in the same way on the "a b" case. Slop, boost and field are read from the object, so
    // a fault in printing can't hide a wrong value.
    auto* p = static_cast<vornix::search::PhraseQuery*>(phrase.get());
    EXPECT_EQ(p->getSlop(), 2);
    EXPECT_EQ(p->getBoost(), 3.0);
    EXPECT_EQ(std::u16string(p->getFieldName()), u"title");
}

// The numbers after "Unexpected QueryToken" and "expected" are token type values, so renumbering
// the types changes these messages. Errors of the lexer and of the grammar both arrive as
// ErrorParse.
TEST(QueryParserTest, ParseErrorsAndTheirMessages) {
    vornix::analysis::WhitespaceAnalyzer analyzer;
    QueryParser parser(u"body", &analyzer);
    struct Case {
        std::u16string query;
        const char* message;
    };
    const Case cases[] = {
        {u"", "No query given."},
        {u" \t\n ", "No query given."},
        {u"(a b", "Error: Unexpected end of program"},
        {u"((a) b", "Error: Unexpected end of program"},
        {u"a^x", "Error: Unexpected QueryToken: 10, expected: 17"},
        {u"a^", "Error: Unexpected QueryToken: 18, expected: 17"},
        {u"\"a b\"^c", "Error: Unexpected QueryToken: 10, expected: 17"},
        {u"[a TO b]^(", "Error: Unexpected QueryToken: 5, expected: 17"},
        {u"*a", "Unrecognized TCHAR 42 at 2::1."},
        {u"a ]", "Unrecognized TCHAR 93 at 4::1."},
        {u"\"abc", "Unterminated string! 32 5::1"},
        {u"[a TO", "Unterminated inclusive range! 32 6::1"},
        {u"{a", "Unterminated exclusive range! 32 3::1"},
        {u"a\\b", "Unrecognized escape sequence at 32 4::1"},
        {std::u16string(300, u'(') + u"a", "Error: Query nested too deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.query));
        VORNIX_EXPECT_ERROR(parser.parse(c.query.c_str()), ErrorParse, c.message);
    }
    // The parser stays usable after each failure.
    RefGuard<Query> query(parser.parse(u"a"));
    EXPECT_EQ(textOf(query.get()), "body:a");
}

TEST(QueryParserTest, NestingUpToTheLimitParses) {
    vornix::analysis::WhitespaceAnalyzer analyzer;
    QueryParser parser(u"body", &analyzer);
    // One less than the limit still parses. The result prints as "a b" because groups that hold
    // nothing but another group leave no trace in the query.
    const int32_t depth = QueryParser::MaxNesting - 1;
    std::u16string text = std::u16string(depth, u'(') + u"a b" + std::u16string(depth, u')');
    RefGuard<Query> query(parser.parse(text.c_str()));
    EXPECT_EQ(textOf(query.get(), u"body"), "a b");
}

TEST(QueryParserTest, ClauseLimitBoundsTheParsedQuery) {
    vornix::analysis::WhitespaceAnalyzer analyzer;
    QueryParser parser(u"body", &analyzer);
    // The limit is static and shared by all boolean queries in the process, so it has to be put
    // back for the tests that follow.
    BooleanQuery::setMaxClauseCount(3);
    VORNIX_EXPECT_ERROR(
        parser.parse(u"a b c d"), ErrorTooManyClauses,
        "Too Many Clauses: more than 3 (the clause limit, BooleanQuery::setMaxClauseCount)");
    // Exactly three clauses are still accepted under a limit of three.
    RefGuard<Query> three(parser.parse(u"a b c"));
    // Restored as soon as the last parse under the small limit is done.
    BooleanQuery::setMaxClauseCount(1024);
    EXPECT_EQ(textOf(three.get(), u"body"), "a b c");

    std::u16string many;
    // One word more than the limit of 1024. Repeats of the same word count as separate clauses.
    for (int i = 0; i < 1025; ++i) {
        many += u"w ";
    }
    VORNIX_EXPECT_ERROR(
        parser.parse(many.c_str()), ErrorTooManyClauses,
        "Too Many Clauses: more than 1024 (the clause limit, BooleanQuery::setMaxClauseCount)");
}

TEST(QueryParserTest, HugeAndRandomTextsEndInAQueryOrAnError) {
    vornix::analysis::WhitespaceAnalyzer whitespace;
    vornix::analysis::standard::StandardAnalyzer standard;
    QueryParser first(u"body", &whitespace);
    QueryParser second(u"body", &standard);

    std::u16string longWord(200000, u'x');
    RefGuard<Query> word(first.parse(longWord.c_str()));
    EXPECT_NE(word.get(), nullptr);
    // Deep nesting must end in the parser's own error and not in an exhausted call stack.
    VORNIX_EXPECT_ERROR(first.parse((std::u16string(100000, u'(') + u"a").c_str()), ErrorParse,
                        "Error: Query nested too deeply");
    // The first closing parenthesis already ends the query, so nothing has been collected and the
    // result is null.
    RefGuard<Query> closers(first.parse(std::u16string(100000, u')').c_str()));
    EXPECT_EQ(closers.get(), nullptr);
    RefGuard<Query> carets(first.parse(std::u16string(100000, u'^').c_str()));
    EXPECT_EQ(carets.get(), nullptr);

    const char16_t alphabet[] = u"ab AND OR NOT\\+-!():^\"[]{}~*?&|09 \t\n.TO\u00e9";
    // The terminating zero is left out, as it would end a text early.
    const size_t letters = sizeof(alphabet) / sizeof(alphabet[0]) - 1;
    const vornix::testsupport::TestSeed seed(20261222u);
    std::mt19937 random(seed.value);
    for (int round = 0; round < 4000; ++round) {
        std::u16string text;
        size_t length = random() % 48;
        for (size_t i = 0; i < length; ++i) {
            text += alphabet[random() % letters];
        }
        SCOPED_TRACE("round " + std::to_string(round) + ": " + narrow(text));
        // Both parsers are kept for all rounds, so each text also checks that the errors before it
        // left no harmful state.
        for (QueryParser* parser : {&first, &second}) {
            try {
                RefGuard<Query> query(parser->parse(text.c_str()));
                if (query.get() != nullptr) {
                    // Writing the form walks the whole tree, which would bring out a broken clause
                    // that parsing alone did not touch.
                    std::unique_ptr<TCHAR[]> form(query->toString());
                    EXPECT_NE(form.get(), nullptr);
                }
            } catch (const KavrelError& e) {
                // An escaped ~ as the whole fuzzy word leaves an empty fuzzy term.
                bool emptyFuzzy =
                    e.number() == ErrorIllegalArgument &&
                    std::string(e.narrowMessage()) == "prefixLength >= term.textLength()";
                // With at most 47 units a text can't reach the clause limit of 1024, so that error
                // is not allowed for here.
                EXPECT_TRUE(e.number() == ErrorParse || emptyFuzzy)
                    << e.number() << ": " << e.narrowMessage();
            }
        }
    }
}

// A word without a field is searched in each listed field, and its + or - applies to the whole
// group. The boost shows on terms and phrases but not on prefix, wildcard, fuzzy or range queries.
// An explicit field such as "x:" replaces the list, even when it isn't part of it.
TEST(MultiFieldQueryParserTest, WordsWithoutAFieldSpreadOverTheFields) {
    vornix::analysis::WhitespaceAnalyzer analyzer;
    const TCHAR* fields[] = {u"title", u"body", nullptr};
    // Fields not listed here, such as body, get no boost.
    FieldBoosts boosts = {{u"title", 2.0}};
    MultiFieldQueryParser parser(fields, &analyzer, &boosts);
    struct Case {
        std::u16string query;
        std::string text;
    };
    const Case cases[] = {
        {u"apple", "title:apple^2.0 body:apple"},
        {u"x:apple", "x:apple"},
        {u"\"a b\"~3", "title:\"a b\"~3^2.0 body:\"a b\"~3"},
        {u"app*", "title:app* body:app*"},
        {u"Ap?le", "title:ap?le body:ap?le"},
        {u"roam~", "title:roam~0.5 body:roam~0.5"},
        {u"[a TO c]", "title:[a TO c] body:[a TO c]"},
        {u"x:[a TO c]", "x:[a TO c]"},
        {u"+apple -pie", "+(title:apple^2.0 body:apple) -(title:pie^2.0 body:pie)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.query));
        RefGuard<Query> query(parser.parse(c.query.c_str()));
        EXPECT_EQ(textOf(query.get()), c.text);
    }
}

TEST(MultiFieldQueryParserTest, QueryAddedMayDropOrReplaceAFieldsQuery) {
    class TitleOnly : public MultiFieldQueryParser {
      public:
        using MultiFieldQueryParser::MultiFieldQueryParser;
        // The hook owns the query it is given: it returns that query, or releases it and returns
        // null to leave the field out.
        Query* queryAdded(const TCHAR* field, Query* query) override {
            if (std::u16string(field) != u"title") {
                vornix::releaseRef(query);
                return nullptr;
            }
            return query;
        }
    };
    vornix::analysis::WhitespaceAnalyzer analyzer;
    const TCHAR* fields[] = {u"title", u"body", nullptr};
    TitleOnly parser(fields, &analyzer);
    RefGuard<Query> kept(parser.parse(u"apple pie*"));
    // The group stays even when only one field is left in it, hence the parentheses around single
    // terms.
    EXPECT_EQ(textOf(kept.get()), "(title:apple) (title:pie*)");
    // An explicit field passes through the hook too, so dropping its only query leaves none at
    // all.
    RefGuard<Query> dropped(parser.parse(u"body:apple"));
    EXPECT_EQ(dropped.get(), nullptr);
}

TEST(MultiFieldQueryParserTest, AnAnalyzerThatReadsTheFieldAnalysesEachField) {
    // A subclass of an analyzer that ignores the field may read it: the parser must not
    // reuse the first field's tokens for the others.
    class KeywordId : public vornix::analysis::SimpleAnalyzer {
      public:
        vornix::analysis::TokenStream* tokenStream(const TCHAR* field,
                                                   vornix::util::Reader* reader) override {
            // The id field keeps its whole text as one token with its case, while the other fields
            // are split into lowercased words.
            if (std::u16string(field) == u"id") {
                return new vornix::analysis::KeywordTokenizer(reader);
            }
            return SimpleAnalyzer::tokenStream(field, reader);
        }
    };
    KeywordId byField;
    vornix::analysis::SimpleAnalyzer simple;
    // The subclass doesn't claim to treat fields alike, although it overrides only tokenStream. If
    // it answered true, id could be given the lowercased tokens made for body.
    EXPECT_FALSE(byField.sameForEveryField());
    EXPECT_TRUE(simple.sameForEveryField());
    const TCHAR* fields[] = {u"body", u"id", u"title", nullptr};
    MultiFieldQueryParser perField(fields, &byField);
    // The phrase becomes a single term in id, so it prints as id:Ripe Pie without quotes.
    RefGuard<Query> split(perField.parse(u"Apple +\"Ripe Pie\""));
    EXPECT_EQ(textOf(split.get()),
              "(body:apple id:Apple title:apple) "
              "+(body:\"ripe pie\" id:Ripe Pie title:\"ripe pie\")");
    // The same texts with the plain analyzer: all three fields get the same tokens, id included.
    MultiFieldQueryParser once(fields, &simple);
    RefGuard<Query> same(once.parse(u"Apple +\"Ripe Pie\""));
    EXPECT_EQ(textOf(same.get()),
              "(body:apple id:apple title:apple) "
              "+(body:\"ripe pie\" id:\"ripe pie\" title:\"ripe pie\")");
}

TEST(MultiFieldQueryParserTest, StaticParseCombinesOneParsePerField) {
    vornix::analysis::StopAnalyzer analyzer;
    const TCHAR* fields[] = {u"title", u"body", nullptr};
    RefGuard<Query> plain(MultiFieldQueryParser::parse(u"apple", fields, &analyzer));
    EXPECT_EQ(textOf(plain.get()), "title:apple body:apple");
    // Matched to fields by position, so it needs one flag for each field before the null entry.
    const uint8_t flags[] = {MultiFieldQueryParser::RequiredField,
                             MultiFieldQueryParser::ProhibitedField};
    RefGuard<Query> flagged(MultiFieldQueryParser::parse(u"apple", fields, flags, &analyzer));
    EXPECT_EQ(textOf(flagged.get()), "+title:apple -body:apple");
    RefGuard<Query> stopped(MultiFieldQueryParser::parse(u"the", fields, &analyzer));
    // An empty form is not "(none)": when each field's parse comes to nothing, the static parse
    // still returns a query, only one without clauses.
    EXPECT_EQ(textOf(stopped.get()), "");
    VORNIX_EXPECT_ERROR(MultiFieldQueryParser::parse(u"(a", fields, &analyzer), ErrorParse,
                        "Error: Unexpected end of program");
}

// A parser interns each field once and holds it; its terms take their internings from it,
// and every one is given back with the queries and the parser.
TEST(QueryParserTest, TermsShareTheParsersInterningOfTheirField) {
    vornix::analysis::WhitespaceAnalyzer analyzer;
    // Names of the test's own, since the counts cover the whole process and a common field name
    // could be held elsewhere.
    const TCHAR* fields[] = {u"parserInternA", u"parserInternB", nullptr};
    {
        MultiFieldQueryParser parser(fields, &analyzer);
        RefGuard<Query> first(parser.parse(u"x \"y z\""));
        // The parser's holding, one term x and the phrase's y and z in each field.
        EXPECT_EQ(vornix::util::internedCount(u"parserInternA"), 4);
        EXPECT_EQ(vornix::util::internedCount(u"parserInternB"), 4);
        RefGuard<Query> second(parser.parse(u"parserInternA:w"));
        // The explicit field adds one term to the first name only.
        EXPECT_EQ(vornix::util::internedCount(u"parserInternA"), 5);
        EXPECT_EQ(textOf(second.get()), "parserInternA:w");
        first.reset();
        second.reset();
        // With both queries released, only the parser's own holding is left.
        EXPECT_EQ(vornix::util::internedCount(u"parserInternA"), 1);
        EXPECT_EQ(vornix::util::internedCount(u"parserInternB"), 1);
    }
    // Checked after the block, when the parser is gone as well.
    EXPECT_EQ(vornix::util::internedCount(u"parserInternA"), 0);
    EXPECT_EQ(vornix::util::internedCount(u"parserInternB"), 0);
}

TEST(QueryParserTest, RemoveEscapesKeepsTheEscapedUnits) {
    struct Case {
        std::u16string in;
        std::u16string out;
    };
    const Case cases[] = {
        {u"a\\+b", u"a+b"},   {u"\\\\", u"\\"}, {u"\\\\\\*", u"\\*"},
        {u"end\\", u"end\\"}, {u"", u""},       {u"plain", u"plain"},
    };
    for (const Case& c : cases) {
        // A copy, because the escapes are removed in place.
        std::u16string text = c.in;
        // For the empty text this points at the terminating zero, which is valid to pass.
        QueryParserBase::removeEscapes(&text[0]);
        // Read back through c_str(), as the string object still has its old length: "a\+b" shrinks
        // from four units to three, and only the moved terminator marks the new end. A lone
        // backslash at the end has nothing to escape and stays.
        EXPECT_EQ(std::u16string(text.c_str()), c.out) << narrow(c.in);
    }
}

TEST(QueryParserTest, OverriddenErrorReportsSeeEveryErrorAndCannotResumeTheParse) {
    class Recording : public QueryParser {
      public:
        using QueryParser::QueryParser;
        // Records the message and returns normally unless throwOwn is set. The parser then has to
        // throw its own error, since it can't carry on from the point of failure.
        void raiseParseError(const TCHAR* format, int32_t ch, int32_t column,
                             int32_t line) override {
            // formatMessage returns a new array that the caller has to free.
            std::unique_ptr<TCHAR[]> text(formatMessage(format, ch, column, line));
            seen.push_back(narrow(text.get()));
            if (throwOwn) {
                throw KavrelError(ErrorIllegalArgument, "own error");
            }
        }
        std::vector<std::string> seen;
        bool throwOwn = false;
    };
    vornix::analysis::WhitespaceAnalyzer analyzer;
    Recording parser(u"body", &analyzer);
    VORNIX_EXPECT_ERROR(parser.parse(u"a ]"), ErrorParse, "Unrecognized TCHAR 93 at 4::1.");
    VORNIX_EXPECT_ERROR(parser.parse(u"(a"), ErrorParse, "Error: Unexpected end of program");
    VORNIX_EXPECT_ERROR(parser.parse(u"a^b"), ErrorParse,
                        "Error: Unexpected QueryToken: 10, expected: 17");
    // One entry for each failure, in order: the first was found by the lexer, the other two by the
    // grammar, so both report through the same method.
    EXPECT_EQ(parser.seen, (std::vector<std::string>{
                               "Unrecognized TCHAR 93 at 4::1.", "Error: Unexpected end of program",
                               "Error: Unexpected QueryToken: 10, expected: 17"}));
    // An error thrown from the override takes the place of the parser's own and reaches the caller
    // with its number and message intact.
    parser.throwOwn = true;
    VORNIX_EXPECT_ERROR(parser.parse(u"\"open"), ErrorIllegalArgument, "own error");
}
