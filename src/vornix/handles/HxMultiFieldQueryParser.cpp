// The multi-field query parser handle: a boolean query of one parse per field.
#include "vornix/handles/HxMultiFieldQueryParser.h"

#include <memory>

#include "vornix/handles/HxBooleanQuery.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace {

// Parses `query` over each field in order into a new boolean query; the clause of field i
// gets the flags flagsOf(i) returns. Null when one field yields no query.
template <class Flags>
HxQuery* parseFields(const HxString& query, const HxStringList& fields, const HxAnalyzer& analyzer,
                     Flags flagsOf) {
    auto combined = std::make_unique<HxBooleanQuery>();
    for (size_t i = 0; i < fields.size(); ++i) {
        std::unique_ptr<HxQuery> clause(HxQueryParser::parse(query, fields[i], analyzer));
        if (!clause) {
            return nullptr;
        }
        const int32_t flags = flagsOf(i);
        const bool required = flags == HxMultiFieldQueryParser::FieldRequired;
        const bool prohibited = flags == HxMultiFieldQueryParser::FieldProhibited;
        combined->add(clause.get(), true, required, prohibited);
        clause.release();
    }
    return combined.release();
}

}  // namespace

HxMultiFieldQueryParser::HxMultiFieldQueryParser(const HxStringList& /*fields*/,
                                                 const HxAnalyzer& analyzer)
    : HxQueryParser(HxString(), analyzer) {}

HxMultiFieldQueryParser::HxMultiFieldQueryParser(const HxMultiFieldQueryParser& other) = default;
HxMultiFieldQueryParser& HxMultiFieldQueryParser::operator=(const HxMultiFieldQueryParser& other) =
    default;
HxMultiFieldQueryParser::~HxMultiFieldQueryParser() = default;

HxQuery* HxMultiFieldQueryParser::parse(const HxString& query, const HxStringList& fields,
                                        const HxAnalyzer& analyzer) {
    return parseFields(query, fields, analyzer, [](size_t) { return 0; });
}

HxQuery* HxMultiFieldQueryParser::parse(const HxString& query, const HxStringList& fields,
                                        const std::vector<int32_t>& flags,
                                        const HxAnalyzer& analyzer) {
    if (flags.size() < fields.size()) {
        throw KavrelError(ErrorIllegalArgument, "flags must hold one value per field");
    }
    return parseFields(query, fields, analyzer, [&flags](size_t i) { return flags[i]; });
}
