// Error reporting and query factories shared by the query parsers.
#include "vornix/queryparser/QueryParserBase.h"

#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace queryParser {

namespace {

// Room of the formatted message, terminator included.
const int32_t MessageCapacity = 1024;

}  // namespace

QueryParserBase::QueryParserBase(analysis::Analyzer* analyzer_)
    : operatorMode(OperatorOr), defaultSlop(0), lowercaseExpanded(true), analyzer(analyzer_) {}

QueryParserBase::~QueryParserBase() = default;

TCHAR* QueryParserBase::formatMessage(const TCHAR* format, int32_t ch, int32_t column,
                                      int32_t line) {
    const int32_t values[3] = {static_cast<int32_t>(static_cast<uint16_t>(ch)), column, line};
    int32_t used = 0;
    util::StringBuffer text;
    for (const TCHAR* p = format; *p != 0 && text.length() < MessageCapacity - 1; ++p) {
        if (p[0] == u'%' && p[1] == u'd' && used < 3) {
            text.appendInt(values[used++]);
            ++p;
        } else {
            text.appendChar(*p);
        }
    }
    TCHAR* message = text.toString();
    if (text.length() > MessageCapacity - 1) {
        message[MessageCapacity - 1] = 0;
    }
    return message;
}

void QueryParserBase::raiseParseError(const TCHAR* format, int32_t ch, int32_t column,
                                      int32_t line) {
    throw KavrelError(ErrorParse, formatMessage(format, ch, column, line), true);
}

}  // namespace queryParser
}  // namespace vornix
