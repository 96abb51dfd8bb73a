// Text helpers for tests: between the library's UTF-16 text and narrow strings.
#ifndef VORNIX_TESTS_SUPPORT_TESTTEXT_H
#define VORNIX_TESTS_SUPPORT_TESTTEXT_H

#include <cstdint>
#include <string>

#include "vornix/store/StoreText.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace testsupport {

// ASCII (or Latin-1) text as UTF-16, one code unit per byte.
inline std::u16string u16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// UTF-16 text as UTF-8, for messages and comparisons with narrow literals.
inline std::string narrow(const std::u16string& text) {
    return store::toUtf8(text);
}

// A number's decimal digits as UTF-16.
inline std::u16string number(int64_t value) {
    return u16(std::to_string(value));
}

// The text of a new[] result (null reads as ""), freeing it.
inline std::u16string takeText(TCHAR* text) {
    std::u16string result(text != nullptr ? text : u"");
    delete[] text;
    return result;
}

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_TESTTEXT_H
