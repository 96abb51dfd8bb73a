// Boolean clauses.
#include "vornix/search/BooleanClause.h"

#include "vornix/search/Query.h"

namespace vornix {
namespace search {

BooleanClause::~BooleanClause() {
    if (ownsQuery) {
        releaseRef(query);
    }
}

BooleanClause* BooleanClause::copy() const {
    // The new clause owns its query even when this one only borrows, so it does not depend on this
    // query's lifetime.
    return new BooleanClause(query->copy(), true, required, prohibited);
}

bool BooleanClause::equals(const BooleanClause* other) const {
    // ownsQuery is left out here and in hashCode: who releases the query does not matter.
    return other != nullptr && required == other->required && prohibited == other->prohibited &&
           query->equals(other->query);
}

int32_t BooleanClause::hashCode() const {
    return query->hashCode() ^ (required ? 1 : 0) ^ (prohibited ? 2 : 0);
}

}  // namespace search
}  // namespace vornix
