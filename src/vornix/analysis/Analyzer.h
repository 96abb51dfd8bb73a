// The analyzer interface: a factory of token streams per field.
#ifndef VORNIX_ANALYSIS_ANALYZER_H
#define VORNIX_ANALYSIS_ANALYZER_H

#include <cstdint>
#include <functional>

#include "vornix/analysis/TokenStream.h"
#include "vornix/util/Export.h"
#include "vornix/util/Reader.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace analysis {

class Token;

// Turns a field's text into tokens. An analyzer may hand streams to several threads only
// when they do not use it at the same time; the streams only read what it shares with them.
class VORNIX_API Analyzer : public vornix::debug::VornixBase {
  public:
    ~Analyzer() override = default;
    // A new token stream over `reader`. The caller owns the stream (close(), then release
    // it); the stream does not own the reader, which must outlive it.
    virtual TokenStream* tokenStream(const TCHAR* fieldName, vornix::util::Reader* reader) = 0;
    // The extra position distance between two values of one field in a document: 0.
    virtual int32_t positionIncrementGap(const TCHAR* fieldName);
    // Whether tokenStream gives the same tokens of a text whatever the field name, so that a
    // query parser may analyse a text once for several fields. False unless an analyzer says
    // so; the built-in ones that ignore the field say so for their own class only, since a
    // subclass may analyse by field.
    virtual bool sameForEveryField() const;
    // Runs text[0, length) through tokenStream and hands each token to onToken, which may
    // stop the walk by returning false. Throws: the stream's errors, and whatever onToken
    // throws; the stream is closed and released either way.
    void forEachToken(const TCHAR* fieldName, const TCHAR* text, int32_t length,
                      const std::function<bool(Token&)>& onToken);
};

}  // namespace analysis
}  // namespace vornix

#endif  // VORNIX_ANALYSIS_ANALYZER_H
