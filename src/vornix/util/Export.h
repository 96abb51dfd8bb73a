// The mark on what the library exports to hosts.
#ifndef VORNIX_UTIL_EXPORT_H
#define VORNIX_UTIL_EXPORT_H

// The library is built with hidden visibility: only what carries VORNIX_API is seen by a
// host that links the shared library. It marks each class of the public headers (its
// members, virtual table and type information follow the class), each free function and
// each global they declare. Class templates and inline code need no mark: a host
// compiles its own copy. Marked names keep default visibility in the static archive too,
// which changes nothing there.
#if defined(__GNUC__) || defined(__clang__)
#define VORNIX_API __attribute__((visibility("default")))
#else
#define VORNIX_API
#endif

#endif  // VORNIX_UTIL_EXPORT_H
