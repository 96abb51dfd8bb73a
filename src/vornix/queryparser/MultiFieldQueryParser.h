// The query parser that expands words without a field over several fields.
#ifndef VORNIX_QUERYPARSER_MULTIFIELDQUERYPARSER_H
#define VORNIX_QUERYPARSER_MULTIFIELDQUERYPARSER_H

#include <cstdint>
#include <map>
#include <string>

#include "vornix/queryparser/QueryParser.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace queryParser {

// Boosts by field name, for the per-field queries of a multi-field parser.
using FieldBoosts = std::map<std::u16string, double>;

// A QueryParser without a default field: a word without a field prefix becomes one
// optional clause per field, in the order of `fields`. The field list and the boosts are
// borrowed and must outlive the parser.
class VORNIX_API MultiFieldQueryParser : public QueryParser {
  public:
    // fields_: null-terminated array of field names; fieldBoosts_ may be null.
    MultiFieldQueryParser(const TCHAR** fields_, analysis::Analyzer* analyzer_,
                          const FieldBoosts* fieldBoosts_ = nullptr);

    // With a field, the base query (slop applied to a phrase) through queryAdded; without,
    // a boolean query of the base query of every field, each boosted by fieldBoosts, given
    // the slop when a phrase and passed through queryAdded; null when none remains.
    search::Query* fieldQuery(const TCHAR* field, const TCHAR* text, int32_t slop) override;
    // fieldQuery(field, text, 0).
    search::Query* fieldQuery(const TCHAR* field, const TCHAR* text) override;
    // As fieldQuery for the pattern queries, without boosts or slop.
    search::Query* prefixQuery(const TCHAR* field, TCHAR* text) override;
    search::Query* wildcardQuery(const TCHAR* field, TCHAR* text) override;
    search::Query* fuzzyQuery(const TCHAR* field, TCHAR* text) override;
    search::Query* rangeQuery(const TCHAR* field, TCHAR* lower, TCHAR* upper,
                              bool inclusive) override;

    // Receives every per-field query (taken) and returns the query to use (the caller
    // owns it), or null to drop it. The query itself by default.
    virtual search::Query* queryAdded(const TCHAR* field, search::Query* query);

    // A boolean query with, for each field in order, QueryParser::parse(text, field,
    // analyzer) as an optional clause; fields whose parse yields nothing are left out.
    // Caller owns it. Throws: as QueryParser::parse.
    static search::Query* parse(const TCHAR* text, const TCHAR** fields,
                                analysis::Analyzer* analyzer);
    // The same with one flag per field: RequiredField makes its clause required,
    // ProhibitedField prohibited, any other value optional.
    static search::Query* parse(const TCHAR* text, const TCHAR** fields, const uint8_t* flags,
                                analysis::Analyzer* analyzer);

    using QueryParser::parse;

    static constexpr uint8_t NormalField = 0;
    static constexpr uint8_t RequiredField = 1;
    static constexpr uint8_t ProhibitedField = 2;

  private:
    // Runs make for field, or for every field into a boolean query, through queryAdded.
    template <class Make>
    search::Query* perField(const TCHAR* field, Make make);

    const TCHAR** fields;
    const FieldBoosts* fieldBoosts;
};

}  // namespace queryParser
}  // namespace vornix

#endif  // VORNIX_QUERYPARSER_MULTIFIELDQUERYPARSER_H
