// The multi-field query parser handle: one query text parsed over several fields at once.
#ifndef VORNIX_HANDLES_HXMULTIFIELDQUERYPARSER_H
#define VORNIX_HANDLES_HXMULTIFIELDQUERYPARSER_H

#include <cstdint>
#include <vector>

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/handles/HxQuery.h"
#include "vornix/handles/HxQueryParser.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

// Parses a text once per field and joins the queries as clauses of a boolean query. An
// instance parses like a query parser with the empty default field; the work is done by
// the static parse operations. Copies share one core parser.
class VORNIX_API HxMultiFieldQueryParser : public HxQueryParser {
  public:
    // How the clause of one field joins the boolean query; any other value: optional.
    enum FieldFlags : int32_t {
        FieldRequired = 1,
        FieldProhibited = 2,
    };

    // The fields are not kept.
    HxMultiFieldQueryParser(const HxStringList& fields, const HxAnalyzer& analyzer);
    HxMultiFieldQueryParser(const HxMultiFieldQueryParser& other);
    HxMultiFieldQueryParser& operator=(const HxMultiFieldQueryParser& other);
    ~HxMultiFieldQueryParser() override;

    using HxQueryParser::parse;
    // A new boolean query handle the host deletes, with one optional clause per field in
    // order: the text parsed over that field. Null as soon as one field's parse yields no
    // query. Throws the parse errors of HxQueryParser::parse.
    static HxQuery* parse(const HxString& query, const HxStringList& fields,
                          const HxAnalyzer& analyzer);
    // The same with the clause of field i required when flags[i] is FieldRequired,
    // prohibited when it is FieldProhibited, optional otherwise. Throws ErrorIllegalArgument
    // "flags must hold one value per field" when there are fewer flags than fields.
    static HxQuery* parse(const HxString& query, const HxStringList& fields,
                          const std::vector<int32_t>& flags, const HxAnalyzer& analyzer);
};

#endif  // VORNIX_HANDLES_HXMULTIFIELDQUERYPARSER_H
