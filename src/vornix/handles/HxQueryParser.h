// The query parser handle: query text in the query language turned into a query handle.
#ifndef VORNIX_HANDLES_HXQUERYPARSER_H
#define VORNIX_HANDLES_HXQUERYPARSER_H

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/handles/HxQuery.h"
#include "vornix/handles/HxReader.h"
#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

namespace vornix {
namespace queryParser {
class QueryParser;
}  // namespace queryParser
namespace search {
class Query;
}  // namespace search
}  // namespace vornix

// The shared record of the query parser handles.
class VORNIX_API HxQueryParserPrivate : public HxSharedData {
  public:
    HxQueryParserPrivate();
    // Shares the core parser (one more reference when the record owns it).
    HxQueryParserPrivate(const HxQueryParserPrivate& other);
    HxQueryParserPrivate& operator=(const HxQueryParserPrivate&) = delete;
    ~HxQueryParserPrivate();

    vornix::queryParser::QueryParser* core;
    bool deleteCore;
};

// Parses query text over a default field with an analyzer, which the parser keeps alive.
// Copies share one core parser; one parse at a time over all copies.
class VORNIX_API HxQueryParser {
  public:
    HxQueryParser(const HxString& field_, const HxAnalyzer& analyzer_);
    HxQueryParser(const HxQueryParser& other);
    HxQueryParser& operator=(const HxQueryParser& other);
    virtual ~HxQueryParser();

    // A new query handle the host deletes, or null when the text yields no query (only stop
    // words, say). Throws ErrorParse for a malformed text, "No query given." for one without
    // words; ErrorTooManyClauses past the clause limit.
    HxQuery* parse(const HxString& query);
    // The same over the text of `reader`; ErrorIo when the reader fails.
    HxQuery* parse(const HxReader& reader);
    // Parses with a parser made for the call.
    static HxQuery* parse(const HxString& query, const HxString& field, const HxAnalyzer& analyzer);

    HxAnalyzer getAnalyzer() const;
    HxString getField() const;

  private:
    // A new handle owning `result` (the parser's reference), or null for a null result.
    static HxQuery* wrap(vornix::search::Query* result);

    // Declared first so that it goes last: the core parser never outlives its analyzer.
    HxAnalyzer analyzer;
    HxString field;
    HxSharedDataPointer<HxQueryParserPrivate> priv;
};

#endif  // VORNIX_HANDLES_HXQUERYPARSER_H
