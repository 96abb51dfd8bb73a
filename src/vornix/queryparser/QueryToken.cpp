// Query tokens and their queue.
#include "vornix/queryparser/QueryToken.h"

#include "vornix/util/Intern.h"
#include "vornix/util/Misc.h"

namespace vornix {
namespace queryParser {

namespace {

// Keeps each token's text either as a heap copy or as the shared blank string, and moves tokens
// through a deque that owns them. The blank string is told apart by its pointer, so it is not
// deleted with the copies. Constructors given a text go through set(), as later changes do. The
// queue deletes whatever is still in it at the end, while an extracted token is the taker's to
// delete.
void freeValue(const TCHAR*& value) {
    if (value != util::blankString) {
        delete[] value;
    }
    value = util::blankString;
}

}  // namespace

QueryToken::QueryToken() : value(util::blankString), start(0), end(0), type(TokUnknown) {}

QueryToken::QueryToken(int32_t type_) : value(util::blankString), start(0), end(0), type(type_) {}

QueryToken::QueryToken(const TCHAR* value_, int32_t type_)
    : value(util::blankString), start(0), end(0), type(TokUnknown) {
    set(value_, 0, -1, type_);
}

QueryToken::QueryToken(const TCHAR* value_, int32_t start_, int32_t end_, int32_t type_)
    : value(util::blankString), start(0), end(0), type(TokUnknown) {
    set(value_, start_, end_, type_);
}

QueryToken::~QueryToken() {
    freeValue(value);
}

void QueryToken::set(const TCHAR* value_, int32_t start_, int32_t end_, int32_t type_) {
    // Copy first: value_ may be this token's own text.
    const TCHAR* copied = util::blankString;
    if (value_ != nullptr && value_[0] != 0) {
        copied = util::duplicateText(value_);
    }
    freeValue(value);
    value = copied;
    start = start_;
    // The length alone becomes the end, whatever start_ is: "abc" with end -1 gives 3.
    end = end_ < 0 ? static_cast<int32_t>(util::textLength(value)) : end_;
    type = type_;
}

TokenList::~TokenList() {
    for (QueryToken* token : tokens) {
        delete token;
    }
}

void TokenList::append(QueryToken* token) {
    tokens.push_back(token);
}

void TokenList::putBack(QueryToken* token) {
    tokens.push_front(token);
}

QueryToken* TokenList::peek() {
    if (tokens.empty()) {
        // The end token is queued, not just returned, so the list owns it and a following
        // extract() hands over that same token.
        tokens.push_back(new QueryToken(TokEnd));
    }
    return tokens.front();
}

QueryToken* TokenList::extract() {
    if (tokens.empty()) {
        return new QueryToken(TokEnd);
    }
    QueryToken* head = tokens.front();
    tokens.pop_front();
    return head;
}

}  // namespace queryParser
}  // namespace vornix
