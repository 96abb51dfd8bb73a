// Query handles: parsing, the query family with the terms it keeps, ownership of clauses
// inside boolean queries, and sort criteria.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "support/ExpectError.h"
#include "vornix/vornix.h"

namespace {

// Parses query text or builds queries by hand, then compares them by text form, equality and the
// core objects behind the handles. A parser returns a raw pointer that the caller has to delete,
// so results go into a unique_ptr unless a boolean query takes the pointer over. Copies of a query
// handle share one core query, so a change through one copy shows in the other, while the list of
// terms a phrase handle keeps is its own. The clause limit of boolean queries is static state that
// its test has to put back.
std::unique_ptr<HxQuery> parse(const HxString& text, const HxAnalyzer& analyzer) {
    return std::unique_ptr<HxQuery>(HxQueryParser::parse(text, u"body", analyzer));
}

TEST(HxQueryParserTest, ParsesIntoQueriesWithTheirTextForms) {
    // The full form names the field of each term. The inBody form is printed for the field body
    // and leaves that prefix out, so title:fox reads the same in both.
    struct Case {
        const char16_t* text;
        const char16_t* queryName;
        const char16_t* full;
        const char16_t* inBody;
    };
    // The standard analyzer lowercases words, so Fox becomes fox. Slop and boost return as
    // suffixes, the boost with a decimal: ^2 prints as ^2.0.
    const Case cases[] = {
        {u"Fox", u"TermQuery", u"body:fox", u"fox"},
        {u"title:Fox", u"TermQuery", u"title:fox", u"title:fox"},
        {u"+quick -lazy dog", u"BooleanQuery", u"+body:quick -body:lazy body:dog",
         u"+quick -lazy dog"},
        {u"\"quick brown fox\"~2", u"PhraseQuery", u"body:\"quick brown fox\"~2",
         u"\"quick brown fox\"~2"},
        {u"qui*", u"PrefixQuery", u"body:qui*", u"qui*"},
        {u"[b TO d]", u"RangeQuery", u"body:[b TO d]", u"[b TO d]"},
        {u"fox^2", u"TermQuery", u"body:fox^2.0", u"fox^2.0"},
    };
    HxStandardAnalyzer analyzer;
    HxQueryParser parser(u"body", analyzer);
    EXPECT_EQ(parser.getField(), u"body");
    EXPECT_EQ(parser.getAnalyzer().coreAnalyzer(), analyzer.coreAnalyzer());
    for (const Case& c : cases) {
        SCOPED_TRACE(hxToUtf8(c.text));
        std::unique_ptr<HxQuery> query(parser.parse(c.text));
        // Parsing may yield no query at all, so the test stops here before the pointer is used.
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->getQueryName(), c.queryName);
        EXPECT_TRUE(query->instanceOf(c.queryName));
        EXPECT_EQ(query->toString(), c.full);
        EXPECT_EQ(query->toString(u"body"), c.inBody);
        // A second parse of the same text is an equal, independent query.
        std::unique_ptr<HxQuery> again(parser.parse(c.text));
        EXPECT_TRUE(query->equals(*again));
        EXPECT_EQ(query->hashCode(), again->hashCode());
        // Equality and hash codes go by content, whereas the core pointers differ: the parser must
        // not hand out one core query twice.
        EXPECT_NE(query->coreQuery(), again->coreQuery());
    }
    EXPECT_EQ(HxPhraseQuery::getClassName(), parse(u"\"red fox\"", analyzer)->getQueryName());
    EXPECT_FALSE(parse(u"x", analyzer)->instanceOf(HxBooleanQuery::getClassName()));
}

TEST(HxQueryParserTest, EmptyTextFailsAndStopWordsYieldNoQuery) {
    HxStandardAnalyzer analyzer;
    VORNIX_EXPECT_ERROR(parse(u"", analyzer), ErrorParse, "No query given.");
    // The parenthesis is never closed, which is a parse error. Just the error number is expected
    // here, with no message given.
    VORNIX_EXPECT_ERROR(parse(u"title:(a", analyzer), ErrorParse, nullptr);
    // The analyzer drops the stop word and nothing is left to search for. The result is null and
    // not an error, so callers have to check for it.
    EXPECT_EQ(parse(u"the", analyzer), nullptr);
    HxStringReader reader(u"quick fox");
    HxQueryParser parser(u"body", analyzer);
    std::unique_ptr<HxQuery> fromReader(parser.parse(reader));
    ASSERT_NE(fromReader, nullptr);
    EXPECT_EQ(fromReader->toString(), u"body:quick body:fox");
    // A default-constructed reader handle has no text behind it and is refused as a null argument.
    VORNIX_EXPECT_ERROR(parser.parse(HxReader()), ErrorNullArgument, "reader cannot be null");
}

TEST(HxQueryParserTest, ParserCopiesShareTheCoreParserAndKeepTheAnalyzer) {
    auto analyzer = std::make_unique<HxWhitespaceAnalyzer>();
    HxQueryParser parser(u"f", *analyzer);
    // The parser's copy of the analyzer handle keeps the core analyzer alive.
    analyzer.reset();
    HxQueryParser copy(parser);
    std::unique_ptr<HxQuery> query(copy.parse(u"A b"));
    // The whitespace analyzer keeps upper case. A capital A in the result shows that the copied
    // parser still works with the analyzer whose handle was destroyed above.
    EXPECT_EQ(query->toString(), u"f:A f:b");
}

TEST(HxMultiFieldQueryParserTest, OneClausePerFieldWithItsFlags) {
    HxSimpleAnalyzer analyzer;
    const HxStringList fields{u"title", u"body"};
    struct Case {
        std::vector<int32_t> flags;
        const char16_t* expected;
    };
    // An empty flag list selects the parse overload without flags. Required gives a plus and
    // prohibited a minus, and 0 leaves the clause plain. In the last row 3 marks nothing either,
    // and the third flag has no field to go with and is ignored.
    const Case cases[] = {
        {{}, u"title:x body:x"},
        {{HxMultiFieldQueryParser::FieldRequired, HxMultiFieldQueryParser::FieldProhibited},
         u"+title:x -body:x"},
        {{0, 0}, u"title:x body:x"},
        {{3, HxMultiFieldQueryParser::FieldRequired, 1}, u"title:x +body:x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hxToUtf8(c.expected));
        std::unique_ptr<HxQuery> query(
            c.flags.empty() ? HxMultiFieldQueryParser::parse(u"x", fields, analyzer)
                            : HxMultiFieldQueryParser::parse(u"x", fields, c.flags, analyzer));
        ASSERT_NE(query, nullptr);
        EXPECT_TRUE(query->instanceOf(u"BooleanQuery"));
        EXPECT_EQ(query->toString(), c.expected);
    }
    // One flag for two fields is refused, although the surplus flag in the table above was
    // accepted: there may be more flags than fields but not fewer.
    VORNIX_EXPECT_ERROR(HxMultiFieldQueryParser::parse(u"x", fields, {1}, analyzer),
                        ErrorIllegalArgument, "flags must hold one value per field");
    // An instance parses over the empty default field.
    HxMultiFieldQueryParser parser(fields, analyzer);
    EXPECT_EQ(parser.getField(), u"");
    std::unique_ptr<HxQuery> plain(parser.parse(u"title:y"));
    EXPECT_EQ(plain->toString(), u"title:y");
}

TEST(HxMultiFieldQueryParserTest, NoQueryFromOneFieldGivesNoQueryAndErrorsPassThrough) {
    HxStandardAnalyzer analyzer;
    // The stop word vanishes for both fields, so no clause is left and the result is null.
    EXPECT_EQ(HxMultiFieldQueryParser::parse(u"the", HxStringList{u"a", u"b"}, analyzer), nullptr);
    VORNIX_EXPECT_ERROR(HxMultiFieldQueryParser::parse(u"", HxStringList{u"a", u"b"}, analyzer),
                        ErrorParse, "No query given.");
    // With no fields at all the result is an empty query, not null as in the stop word case, and
    // it prints as an empty string.
    std::unique_ptr<HxQuery> none(HxMultiFieldQueryParser::parse(u"fox", HxStringList{}, analyzer));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->toString(), u"");
}

TEST(HxTermQueriesTest, KeepTheirTermsAndShareThemWithCopies) {
    HxTerm term(u"f", u"fox");
    HxTermQuery query(term);
    // The query keeps the term it was given and does not rebuild it: the core pointers are the
    // same, also through the copy below.
    EXPECT_EQ(query.getTerm().coreTerm(), term.coreTerm());
    EXPECT_EQ(query.toString(), u"f:fox");
    EXPECT_EQ(HxTermQuery::getClassName(), u"TermQuery");
    HxTermQuery copy(query);
    copy.setBoost(3.0);
    // The boost was set through the copy and is read through the original, since both stand for
    // one core query.
    EXPECT_DOUBLE_EQ(query.getBoost(), 3.0);
    EXPECT_EQ(copy.getTerm().coreTerm(), term.coreTerm());

    // The term is a temporary that ends with this statement, so the query has to hold its own
    // share of it for getPrefix to answer afterwards.
    HxPrefixQuery prefix(HxTerm(u"f", u"fo"));
    EXPECT_EQ(prefix.getPrefix().text(), u"fo");
    EXPECT_EQ(prefix.toString(u"f"), u"fo*");
    EXPECT_EQ(HxPrefixQuery::getClassName(), u"PrefixQuery");

    // The last argument leaves both end points out of the range, which the text form shows with
    // braces; the parsed [b TO d] above includes them and has square brackets.
    HxRangeQuery range(HxTerm(u"d", u"2001"), HxTerm(u"d", u"2003"), false);
    EXPECT_EQ(range.getLowerTerm().text(), u"2001");
    EXPECT_EQ(range.getUpperTerm().text(), u"2003");
    EXPECT_FALSE(range.isInclusive());
    EXPECT_EQ(range.getField(), u"d");
    EXPECT_EQ(range.toString(), u"d:{2001 TO 2003}");
    EXPECT_EQ(HxRangeQuery::getClassName(), u"RangeQuery");
    VORNIX_EXPECT_ERROR(HxRangeQuery(HxTerm(u"a", u"1"), HxTerm(u"b", u"2"), true),
                        ErrorIllegalArgument, "Both terms must be for the same field");
}

TEST(HxPhraseQueryTest, TermsGoWherePositionsSayAndRefusedTermsStay) {
    HxPhraseQuery phrase;
    EXPECT_EQ(phrase.getFieldName(), u"");
    EXPECT_TRUE(phrase.getTerms().empty());
    phrase.addTerm(HxTerm(u"f", u"t"), 5);
    phrase.addTerm(HxTerm(u"f", u"u"), 0);
    // A term without a position goes behind the highest one so far, not behind the one added last:
    // v follows t at 5, and u at 0 moves to the front. The expected order is therefore u, t, v.
    phrase.addTerm(HxTerm(u"f", u"v"));
    std::vector<HxTerm> terms = phrase.getTerms();
    ASSERT_EQ(terms.size(), 3u);
    EXPECT_EQ(terms[0].text(), u"u");
    EXPECT_EQ(terms[1].text(), u"t");
    EXPECT_EQ(terms[2].text(), u"v");
    EXPECT_EQ(phrase.getFieldName(), u"f");
    phrase.setSlop(2);
    EXPECT_EQ(phrase.getSlop(), 2);
    // All terms of a phrase must share the field of the first, here f. The error names the field
    // that did not fit.
    VORNIX_EXPECT_ERROR(phrase.addTerm(HxTerm(u"g", u"w")), ErrorIllegalArgument,
                        "All phrase terms must be in the same field: g");
    // The refused term was recorded before the core refused it.
    EXPECT_EQ(phrase.getTerms().size(), 4u);
    EXPECT_EQ(phrase.getTerms().back().field(), u"g");
    // A copy copies the list: what it adds stays its own.
    HxPhraseQuery copy(phrase);
    // The copy starts with four entries, three accepted and one refused, and grows to five; the
    // original stays at four.
    copy.addTerm(HxTerm(u"f", u"x"));
    EXPECT_EQ(copy.getTerms().size(), 5u);
    EXPECT_EQ(phrase.getTerms().size(), 4u);
}

TEST(HxBooleanQueryTest, OwnedClausesGoOnceAndBorrowedOnesStayTheHosts) {
    HxSimpleAnalyzer analyzer;
    // Declared outside the block on purpose: a borrowed clause has to outlive the boolean query
    // that points to it, and it is used once more after that query is gone.
    HxTermQuery borrowed(HxTerm(u"f", u"b"));
    HxString text;
    {
        HxBooleanQuery query;
        // In the form with three flags the first hands the query over, and the next two mean
        // required and prohibited. So this clause prints as +f:a and the next one as -f:c. The
        // shorter form below has no ownership flag and only borrows.
        query.add(HxQueryParser::parse(u"a", u"f", analyzer), true, true, false);
        query.add(new HxTermQuery(HxTerm(u"f", u"c")), true, false, true);
        query.add(&borrowed, false, false);
        EXPECT_EQ(query.getClauseCount(), 3u);
        EXPECT_EQ(HxBooleanQuery::getClassName(), query.getQueryName());
        // A copy shares the owned handles; the last of the two deletes them (the sanitizer
        // build checks that it happens once).
        auto* copy = new HxBooleanQuery(query);
        // Added through the copy but also part of the original's text, as its last clause f:d.
        // Deleting the copy must leave that clause alive for the original.
        copy->add(new HxTermQuery(HxTerm(u"f", u"d")), true, false, false);
        text = query.toString();
        delete copy;
        EXPECT_EQ(query.toString(), text);
    }
    EXPECT_EQ(text, u"+f:a -f:c f:b f:d");
    EXPECT_EQ(borrowed.toString(), u"f:b");
}

TEST(HxBooleanQueryTest, ClauseLimitAndNullQueryLeaveTheQueryWithTheHost) {
    // The limit applies to all boolean queries of the process, so the old value is kept here and
    // restored before the remaining checks.
    const uint32_t saved = HxBooleanQuery::getMaxClauseCount();
    EXPECT_EQ(saved, 1024u);
    HxBooleanQuery::setMaxClauseCount(2);
    HxBooleanQuery query;
    query.add(new HxTermQuery(HxTerm(u"f", u"a")), true, false, false);
    query.add(new HxTermQuery(HxTerm(u"f", u"b")), true, false, false);
    // The unique_ptr stays the owner during the call. If add took over the query before it failed,
    // the query would be deleted twice.
    auto refused = std::make_unique<HxTermQuery>(HxTerm(u"f", u"c"));
    VORNIX_EXPECT_ERROR(
        query.add(refused.get(), true, false, false), ErrorTooManyClauses,
        "Too Many Clauses: more than 2 (the clause limit, BooleanQuery::setMaxClauseCount)");
    HxBooleanQuery::setMaxClauseCount(saved);
    EXPECT_EQ(query.getClauseCount(), 2u);
    // The host still owns the refused query and its core query.
    EXPECT_EQ(refused->toString(), u"f:c");
    VORNIX_EXPECT_ERROR(query.add(nullptr, true, false, false), ErrorNullArgument,
                        "query cannot be null");
}

TEST(HxSortTest, CriteriaInTheirTextForm) {
    struct Case {
        HxSort sort;
        const char16_t* expected;
    };
    HxSort changed;
    changed.setSort(u"date", false);
    HxSort mixed;
    // Only two flags for three fields: a sorts descending, b ascending, and c, which has no flag,
    // ascending too.
    mixed.setSort(HxStringList{u"a", u"b", u"c"}, {true, false});
    // An exclamation mark stands for descending order. A sort on a single field name ends with the
    // document number as tie breaker, while a sort given as a list has just the fields listed.
    const Case cases[] = {
        {HxSort(), u"<score>,<doc>"},          {HxSort(HxStringList{u"a", u"b"}), u"\"a\",\"b\""},
        {HxSort(u"a", true), u"\"a\"!,<doc>"}, {changed, u"\"date\",<doc>"},
        {mixed, u"\"a\"!,\"b\",\"c\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hxToUtf8(c.expected));
        EXPECT_EQ(c.sort.toString(), c.expected);
    }
    // Copies share the core sort.
    HxSort copy(changed);
    // This has to come after the loop: the table holds copies of the changed sort, and they would
    // show the new criterion as well.
    copy.setSort(HxStringList{u"x"});
    EXPECT_EQ(changed.toString(), u"\"x\"");
}

}  // namespace
