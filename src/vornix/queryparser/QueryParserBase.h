// The settings, error reporting and query factories that every query parser shares.
#ifndef VORNIX_QUERYPARSER_QUERYPARSERBASE_H
#define VORNIX_QUERYPARSER_QUERYPARSERBASE_H

#include <cstdint>

#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace analysis {
class Analyzer;
}  // namespace analysis
namespace queryParser {

// How words without an operator combine.
enum QueryParserOperator : int32_t {
    OperatorOr = 0,
    OperatorAnd = 1,
};

// The base of the query parsers: the settings, the error report through which lexer and
// parser fail, and (in subclasses) the factories that build the leaves of a query tree.
// The analyzer is borrowed. One parse at a time per object.
class QueryParserBase : public debug::VornixBase {
  public:
    explicit QueryParserBase(analysis::Analyzer* analyzer_);
    ~QueryParserBase() override;
    QueryParserBase(const QueryParserBase&) = delete;
    QueryParserBase& operator=(const QueryParserBase&) = delete;

    // Formats format (each %d in turn takes the character code as a 16-bit value, then
    // column, then line) and throws it. Throws: KavrelError 5 (ErrorParse), always.
    [[noreturn]] virtual void raiseParseError(const TCHAR* format, int32_t ch, int32_t column,
                                              int32_t line);

    int32_t getOperator() const { return operatorMode; }
    void setOperator(int32_t mode) { operatorMode = mode; }
    int32_t getDefaultSlop() const { return defaultSlop; }
    void setDefaultSlop(int32_t slop) { defaultSlop = slop; }
    bool getLowercaseExpandedTerms() const { return lowercaseExpanded; }
    void setLowercaseExpandedTerms(bool lowercase) { lowercaseExpanded = lowercase; }
    analysis::Analyzer* getAnalyzer() const { return analyzer; }

    // The message raiseParseError throws: format with its first three %d replaced by
    // (uint16) ch, column and line, cut to 1023 code units. Caller frees with delete[].
    static TCHAR* formatMessage(const TCHAR* format, int32_t ch, int32_t column, int32_t line);

  protected:
    int32_t operatorMode;
    int32_t defaultSlop;
    bool lowercaseExpanded;
    analysis::Analyzer* analyzer;
};

}  // namespace queryParser
}  // namespace vornix

#endif  // VORNIX_QUERYPARSER_QUERYPARSERBASE_H
