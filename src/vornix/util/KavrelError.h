// The one exception type of the core: an error number and a message.
#ifndef VORNIX_UTIL_KAVRELERROR_H
#define VORNIX_UTIL_KAVRELERROR_H

#include <cstdint>
#include <exception>

#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"

// A value thrown by the core and caught by reference. It holds a number (ErrorNumbers.h)
// and a message, narrow or wide; the other form is built on first request and kept. Not
// shared between threads.
class VORNIX_API KavrelError : public std::exception {
  public:
    // Copies `message`; when `takeOwnership` is true the message (allocated with new[])
    // is then freed with delete[]. Requires: message not null.
    KavrelError(int32_t number, const char* message, bool takeOwnership = false);
    KavrelError(int32_t number, const TCHAR* message, bool takeOwnership = false);
    KavrelError(const KavrelError& other);
    KavrelError& operator=(const KavrelError& other);
    ~KavrelError() override;

    int32_t number() const noexcept { return number_; }
    // The 8-bit message (low 8 bits of each unit when it was built from a wide one).
    const char* narrowMessage() const;
    // The TCHAR message (each byte widened when it was built from a narrow one).
    const TCHAR* wideMessage() const;
    // The narrow message, so hosts catching std::exception see core failures.
    const char* what() const noexcept override;

  private:
    int32_t number_;
    mutable char* narrow;
    mutable TCHAR* wide;
};

#endif  // VORNIX_UTIL_KAVRELERROR_H
