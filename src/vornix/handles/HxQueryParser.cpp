// The query parser handle over the core query parser.
#include "vornix/handles/HxQueryParser.h"

#include "vornix/queryparser/QueryParser.h"
#include "vornix/search/Query.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

using vornix::queryParser::QueryParser;
using vornix::search::Query;

// Runs query text through a core parser and wraps a non-null result in a query handle that owns
// it. The parser handle keeps its own analyzer and field, from which the core parser is built,
// while the record holds the reference to that parser. Copies that detach get their own record but
// go on using the same core parser.
HxQueryParserPrivate::HxQueryParserPrivate() : core(nullptr), deleteCore(true) {}

HxQueryParserPrivate::HxQueryParserPrivate(const HxQueryParserPrivate& other)
    : HxSharedData(other), core(other.core), deleteCore(other.deleteCore) {
    if (core != nullptr && deleteCore) {
        core->addRef();
    }
}

HxQueryParserPrivate::~HxQueryParserPrivate() {
    if (deleteCore) {
        vornix::releaseRef(core);
    }
}

HxQuery* HxQueryParser::wrap(Query* result) {
    return result == nullptr ? nullptr : new HxQuery(result);
}

HxQueryParser::HxQueryParser(const HxString& field_, const HxAnalyzer& analyzer_)
    : analyzer(analyzer_), field(field_), priv(new HxQueryParserPrivate) {
    // Built from the members, not the arguments, which may go away after this call.
    priv->core = new QueryParser(field.c_str(), analyzer.coreAnalyzer());
}

HxQueryParser::HxQueryParser(const HxQueryParser& other) = default;
HxQueryParser& HxQueryParser::operator=(const HxQueryParser& other) = default;
HxQueryParser::~HxQueryParser() = default;

HxQuery* HxQueryParser::parse(const HxString& query) {
    return wrap(priv->core->parse(query.c_str()));
}

HxQuery* HxQueryParser::parse(const HxReader& reader) {
    // Checked first, so a handle without a core reader fails with this error before the core
    // parser runs.
    if (reader.coreReader() == nullptr) {
        throw KavrelError(ErrorNullArgument, "reader cannot be null");
    }
    return wrap(priv->core->parse(reader.coreReader()));
}

HxQuery* HxQueryParser::parse(const HxString& query, const HxString& field,
                              const HxAnalyzer& analyzer) {
    HxQueryParser parser(field, analyzer);
    // The returned handle owns its own reference to the query, so it outlives the local parser.
    return parser.parse(query);
}

HxAnalyzer HxQueryParser::getAnalyzer() const {
    return analyzer;
}

HxString HxQueryParser::getField() const {
    return field;
}
