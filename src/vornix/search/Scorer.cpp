// The scorer base: walking every remaining match into a collector.
#include "vornix/search/Scorer.h"

namespace vornix {
namespace search {

void Scorer::scoreAll(HitCollector* collector) {
    while (next()) {
        double value = score();
        collector->collect(doc(), value);
    }
}

}  // namespace search
}  // namespace vornix
