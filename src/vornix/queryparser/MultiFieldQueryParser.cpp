// Words without a field spread over several fields.
#include "vornix/queryparser/MultiFieldQueryParser.h"

#include <vector>

#include "vornix/analysis/Analyzer.h"
#include "vornix/search/BooleanClause.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/PhraseQuery.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace queryParser {

using search::BooleanClause;
using search::BooleanQuery;
using search::Query;
using vornix::RefGuard;

namespace {

// Builds queries for several fields from one query text. When the parser meets a word, prefix,
// wildcard, fuzzy or range term without a field, perField builds one query per entry of the
// null-terminated fields array and joins them as optional clauses; a term with its own field
// yields a single query. Field queries also get their boost and, if they are phrase queries, their
// slop before queryAdded sees them. The static parse methods work differently: they parse the
// whole text once per field and combine the results.
void applySlop(Query* query, int32_t slop) {
    if (query != nullptr && query->instanceOf(search::PhraseQuery::getClassName())) {
        static_cast<search::PhraseQuery*>(query)->setSlop(slop);
    }
}

// Adds query (taken) to clauses as an optional clause.
void addOptional(ClauseList& clauses, Query* query) {
    RefGuard<Query> guard(query);
    // Room is made before the clause is created, so that storing its pointer needs no reallocation
    // that could fail and lose it.
    clauses.reserve(clauses.size() + 1);
    clauses.push_back(new BooleanClause(guard.take(), true, false, false));
}

}  // namespace

MultiFieldQueryParser::MultiFieldQueryParser(const TCHAR** fields_, analysis::Analyzer* analyzer_,
                                             const FieldBoosts* fieldBoosts_)
    : QueryParser(nullptr, analyzer_), fields(fields_), fieldBoosts(fieldBoosts_) {}

// perField passes each query through here and continues with what is returned. A null result
// leaves that field out.
Query* MultiFieldQueryParser::queryAdded(const TCHAR*, Query* query) {
    return query;
}

template <class Make>
Query* MultiFieldQueryParser::perField(const TCHAR* field, Make make) {
    // A term that names its field skips the clause list, and the result is not wrapped in a
    // boolean query.
    if (field != nullptr) {
        Query* query = make(field);
        return query != nullptr ? queryAdded(field, query) : nullptr;
    }
    ClauseList clauses;
    ClauseListGuard guard(clauses);
    // A first pass over the array counts the fields so that the clause list is sized once. A null
    // array counts as no fields.
    size_t fieldCount = 0;
    for (const TCHAR** f = fields; f != nullptr && *f != nullptr; ++f) {
        ++fieldCount;
    }
    clauses.reserve(fieldCount);
    for (const TCHAR** f = fields; f != nullptr && *f != nullptr; ++f) {
        Query* query = make(*f);
        // A field that yields no query is left out, and the remaining fields still count.
        if (query == nullptr) {
            continue;
        }
        query = queryAdded(*f, query);
        if (query != nullptr) {
            addOptional(clauses, query);
        }
    }
    return booleanQuery(clauses);
}

Query* MultiFieldQueryParser::fieldQuery(const TCHAR* field, const TCHAR* text, int32_t slop) {
    const bool boosted = field == nullptr;
    // An analyzer that ignores the field name analyses the text once for all the fields.
    const bool analyzeOnce =
        field == nullptr && analyzer != nullptr && analyzer->sameForEveryField();
    SpareTokens spare(*this);
    std::vector<std::u16string>& tokens = spare.tokens;
    int32_t positions = 0;
    bool sharedPosition = false;
    bool analyzed = false;
    return perField(field, [&](const TCHAR* f) {
        Query* query;
        if (analyzeOnce) {
            // The lambda captures this flag and the tokens by reference, so the first field
            // analyses the text and later fields only build their own query from the same tokens.
            if (!analyzed) {
                analyze(f, text, tokens, &positions, &sharedPosition);
                analyzed = true;
            }
            query = queryOfTokens(f, tokens, positions, sharedPosition);
        } else {
            query = QueryParserBase::fieldQuery(f, text);
        }
        // Boosts apply only to words written without a field. A field missing from the map keeps
        // the boost its query already has.
        if (query != nullptr && boosted && fieldBoosts != nullptr) {
            auto found = fieldBoosts->find(f);
            if (found != fieldBoosts->end()) {
                query->setBoost(found->second);
            }
        }
        applySlop(query, slop);
        return query;
    });
}

Query* MultiFieldQueryParser::fieldQuery(const TCHAR* field, const TCHAR* text) {
    return fieldQuery(field, text, 0);
}

Query* MultiFieldQueryParser::prefixQuery(const TCHAR* field, TCHAR* text) {
    // The base class must be named: a plain prefixQuery(f, text) would find this method again and
    // recurse without end. The same text buffer goes to each field in turn, so a change made by
    // one call is seen by the next.
    return perField(field, [&](const TCHAR* f) { return QueryParserBase::prefixQuery(f, text); });
}

Query* MultiFieldQueryParser::wildcardQuery(const TCHAR* field, TCHAR* text) {
    return perField(field, [&](const TCHAR* f) { return QueryParserBase::wildcardQuery(f, text); });
}

Query* MultiFieldQueryParser::fuzzyQuery(const TCHAR* field, TCHAR* text) {
    return perField(field, [&](const TCHAR* f) { return QueryParserBase::fuzzyQuery(f, text); });
}

Query* MultiFieldQueryParser::rangeQuery(const TCHAR* field, TCHAR* lower, TCHAR* upper,
                                         bool inclusive) {
    return perField(field, [&](const TCHAR* f) {
        return QueryParserBase::rangeQuery(f, lower, upper, inclusive);
    });
}

Query* MultiFieldQueryParser::parse(const TCHAR* text, const TCHAR** fields,
                                    analysis::Analyzer* analyzer) {
    return parse(text, fields, nullptr, analyzer);
}

Query* MultiFieldQueryParser::parse(const TCHAR* text, const TCHAR** fields, const uint8_t* flags,
                                    analysis::Analyzer* analyzer) {
    RefGuard<BooleanQuery> combined(new BooleanQuery());
    for (size_t i = 0; fields != nullptr && fields[i] != nullptr; ++i) {
        RefGuard<Query> query(QueryParser::parse(text, fields[i], analyzer));
        if (query.get() == nullptr) {
            continue;
        }
        // flags runs parallel to fields and needs an entry for each of them. Without flags, every
        // field counts as NormalField.
        uint8_t flag = flags != nullptr ? flags[i] : NormalField;
        combined->add(query.get(), true, flag == RequiredField, flag == ProhibitedField);
        // Ownership is given up only after add has returned, so the guard still holds the query if
        // add throws.
        query.take();
    }
    return combined.take();
}

}  // namespace queryParser
}  // namespace vornix
