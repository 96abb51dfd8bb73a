// The error numbers a KavrelError carries; the only values that occur.
#ifndef VORNIX_UTIL_ERRORNUMBERS_H
#define VORNIX_UTIL_ERRORNUMBERS_H

#include <cstdint>

// Numbers 6 and negative numbers never occur. Code that catches a KavrelError tells only
// ErrorIo apart and passes every other number on unchanged.
enum KavrelErrorNumber : int32_t {
    ErrorNone = 0,                  // no number recorded (a close sequence's initial slot)
    ErrorIo = 1,                    // input or output failed, lock not obtained
    ErrorNullArgument = 2,          // a required argument is null or empty
    ErrorRuntime = 3,               // stored data cannot be used (format, encoding, sorting)
    ErrorIllegalArgument = 4,       // an argument is outside its allowed range
    ErrorParse = 5,                 // query text cannot be parsed
    ErrorUnsupportedOperation = 7,  // the class does not implement the operation
    ErrorInvalidState = 8,          // the call is not allowed in the current state
    ErrorOutOfBounds = 9,           // an index or count is out of bounds
    ErrorTooManyClauses = 10,       // a boolean query would exceed its clause limit
    ErrorTransaction = 11,          // misuse of the transactional RAM directory
    ErrorInvalidCast = 12,          // a cached field value has an unexpected kind
    ErrorIllegalState = 13,         // the object is closed, or needed data is missing
};

#endif  // VORNIX_UTIL_ERRORNUMBERS_H
