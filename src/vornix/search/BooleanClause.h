// One clause of a boolean query: a sub-query that is required, prohibited or optional.
#ifndef VORNIX_SEARCH_BOOLEANCLAUSE_H
#define VORNIX_SEARCH_BOOLEANCLAUSE_H

#include <cstdint>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace search {

class Query;

// A sub-query with its flags. Releases its query when destroyed only when it owns it
// (ownsQuery); otherwise the query belongs to someone who keeps it alive as long as the
// clause. A clause with both flags counts as prohibited when scored.
class VORNIX_API BooleanClause : public debug::VornixBase {
  public:
    BooleanClause(Query* query_, bool ownsQuery_, bool required_, bool prohibited_)
        : query(query_), required(required_), prohibited(prohibited_), ownsQuery(ownsQuery_) {}
    ~BooleanClause() override;
    BooleanClause(const BooleanClause&) = delete;
    BooleanClause& operator=(const BooleanClause&) = delete;

    // A clause over a copy of the query, with the same flags, owning the copy.
    BooleanClause* copy() const;
    // Equal queries and the same required and prohibited flags.
    bool equals(const BooleanClause* other) const;
    // The query's hash XOR 1 when required XOR 2 when prohibited.
    int32_t hashCode() const;

    Query* query;
    bool required;
    bool prohibited;
    bool ownsQuery;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_BOOLEANCLAUSE_H
