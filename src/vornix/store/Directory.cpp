// The parts of the directory interface every implementation shares.
#include "vornix/store/Directory.h"

#include <string>

#include "vornix/store/StoreText.h"
#include "vornix/util/KavrelError.h"

namespace vornix {
namespace store {

// Gives the directory interface its defaults: the open with a capacity drops it, the sync calls do
// nothing and locks are allowed. deleteFile wraps doDeleteFile and turns a failure into an
// exception on request. checkFileName is there for implementations to call before they use a name.
IndexInput* Directory::open(const std::u16string& name, int32_t /*bufferCapacity*/) {
    return open(name);
}

bool Directory::deleteFile(const std::u16string& name, bool throwError) {
    bool removed = doDeleteFile(name);
    if (!removed && throwError) {
        throw KavrelError(ErrorIo, ("couldn't delete file " + toUtf8(name)).c_str());
    }
    return removed;
}

void Directory::syncFile(const std::u16string& /*name*/) {}

void Directory::syncDirectory() {}

bool Directory::canMakeLocks() {
    return true;
}

void Directory::checkFileName(const std::u16string& name) {
    // The length 3 is passed because the set itself contains a zero unit, at which a plain literal
    // would end.
    bool plain = !name.empty() && name.find(u"..") == std::u16string::npos &&
                 name.find_first_of(std::u16string(u"/\\\0", 3)) == std::u16string::npos;
    if (!plain) {
        throw KavrelError(ErrorIllegalArgument, ("Invalid file name: " + toUtf8(name)).c_str());
    }
}

}  // namespace store
}  // namespace vornix
