// The library door of a build whose library has no index handles yet: every call fails
// with a clear error instead of pretending to work.
#include "IndexBackend.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace tool {

namespace {

[[noreturn]] void unavailable() {
    throw KavrelError(ErrorUnsupportedOperation,
                      "not available yet: this build of the library has no index handles");
}

}  // namespace

std::unique_ptr<IndexWriterSession> openWriter(const std::string&, const WriterOptions&) {
    unavailable();
}

bool indexExists(const std::string&) {
    unavailable();
}

bool isLocked(const std::string&) {
    unavailable();
}

void unlockIndex(const std::string&) {
    unavailable();
}

bool isIndexFile(const std::string&) {
    unavailable();
}

IndexSummary describeIndex(const std::string&) {
    unavailable();
}

void listTerms(const std::string&, const std::string&,
               const std::function<void(const std::string&, int32_t)>&) {
    unavailable();
}

int32_t deleteDocuments(const std::string&, const std::string&, const std::string&) {
    unavailable();
}

std::string dateText(int64_t) {
    unavailable();
}

}  // namespace tool
}  // namespace vornix
