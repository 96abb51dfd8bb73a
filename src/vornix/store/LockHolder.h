// Who holds a lock file: the record a file-system lock writes into its file.
#ifndef VORNIX_STORE_LOCKHOLDER_H
#define VORNIX_STORE_LOCKHOLDER_H

#include <cstdint>
#include <string>

#include "vornix/util/Export.h"

namespace vornix {
namespace store {

// The holder of a file-system lock, as its lock file records it: one line
//   "pid=P host=H start=S taken=T\n"
// with P the process id, H the host name, S the process's start time in clock ticks since
// the system booted (which tells a live holder from a later process given the same id)
// and T the time the lock was taken, in milliseconds since 1970. The lock itself stays the
// existence of the file, so processes that write or read no record share the lock alike.
// A plain value; threads may share a const one.
struct VORNIX_API LockHolder {
    int64_t pid = 0;
    std::string host;
    int64_t processStart = 0;
    int64_t takenMillis = 0;

    // The record of the calling process, taken now.
    static LockHolder thisProcess();
    // The record as written into a lock file.
    std::string toLine() const;
    // Reads the record of the lock file at `path`; false when the file is missing, empty
    // (a holder that writes no record, or one caught between creating and writing) or
    // not a record.
    static bool read(const std::string& path, LockHolder& holder);
    // Whether the holder runs on this host.
    bool isOnThisHost() const;
    // Whether the holder is a process of this host that is still running (the same id
    // with the same start time).
    bool isAlive() const;
    // "process P on host H since YYYY-MM-DD HH:MM:SS UTC".
    std::string describe() const;
};

}  // namespace store
}  // namespace vornix

#endif  // VORNIX_STORE_LOCKHOLDER_H
