// Finds the text files to index below the paths given on the command line.
#include "FileWalker.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace vornix {
namespace tool {

// Finds files below a path, depth first, and prepares their contents. walk() takes paths from a
// stack, sends regular files and errors to the two handlers and pushes the entries of folders,
// except the excluded one resolved here. The functions after it keep no state: they load bytes,
// test them for a zero byte and repair their UTF-8.
FileWalker::FileWalker(fs::path exclude_, FileHandler onFile_, ErrorHandler onError_)
    : onFile(std::move(onFile_)), onError(std::move(onError_)) {
    std::error_code ec;
    // This works before the folder exists, since only the existing part of the path is resolved
    // through its links.
    exclude = fs::weakly_canonical(exclude_, ec);
    if (ec) {
        exclude = fs::absolute(exclude_);
    }
}

// Resolving this side too lets another spelling of the path match. A folder that cannot be
// resolved counts as not excluded.
bool FileWalker::isExcluded(const fs::path& folder) const {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(folder, ec);
    return !ec && canonical == exclude;
}

void FileWalker::walk(const fs::path& root, const std::function<bool()>& stop) {
    // An explicit stack instead of recursion, so deep trees cannot exhaust the call stack.
    std::vector<fs::path> pending{root};
    while (!pending.empty() && !stop()) {
        fs::path path = std::move(pending.back());
        pending.pop_back();
        std::error_code ec;
        fs::file_status linkStatus = fs::symlink_status(path, ec);
        if (ec) {
            onError(path, ec.message());
            continue;
        }
        bool isLink = fs::is_symlink(linkStatus);
        fs::file_status status = isLink ? fs::status(path, ec) : linkStatus;
        if (ec) {
            onError(path, ec.message());
            continue;
        }
        if (fs::is_regular_file(status)) {
            onFile(path);
            continue;
        }
        // A link to a folder is followed only when it is the root itself, as links further down
        // could form cycles. Sockets, devices and the like are dropped without a report.
        if (!fs::is_directory(status) || (isLink && path != root) || isExcluded(path)) {
            continue;
        }
        std::vector<fs::path> entries;
        fs::directory_iterator it(path, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            entries.push_back(it->path());
        }
        // A failure partway also drops the entries already gathered.
        if (ec) {
            onError(path, ec.message());
            continue;
        }
        // Pushed in reverse so that they come off the stack in name order.
        std::sort(entries.begin(), entries.end(), std::greater<fs::path>());
        for (auto& entry : entries) {
            pending.push_back(std::move(entry));
        }
    }
}

bool readWholeFile(const fs::path& file, std::string& bytes, std::string& reason) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        reason = std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        reason = "read error";
        return false;
    }
    return true;
}

// Empty input gives false; ASCII text stored as UTF-16 gives true, for its zero bytes.
bool looksBinary(const std::string& bytes) {
    size_t n = std::min<size_t>(bytes.size(), 8000);
    return std::memchr(bytes.data(), 0, n) != nullptr;
}

std::string validUtf8(const std::string& bytes) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(char(c));
            ++i;
            continue;
        }
        size_t len = 0;
        uint32_t min = 0;
        // C0 and C1 could only begin overlong forms, so they leave len at 0, as do stray
        // continuation bytes and F5 upward.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            min = 0x10000;
        }
        bool ok = len > 0 && i + len <= n;
        // The mask keeps the lead byte's payload, 0x0F for three bytes: E2 82 AC grows from 0x2 to
        // 0x82 to 0x20AC.
        uint32_t cp = len > 0 ? c & (0x7F >> len) : 0;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (p[i + k] & 0x3F);
            }
        }
        // An overlong E0 80 80 decodes to 0, below its min of 0x800; ED A0 80 gives the surrogate
        // 0xD800. Both fail.
        ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(bytes, i, len);
            i += len;
        } else {
            out.append(kReplacement);
            // Only one byte is skipped, so a good character after a broken one survives: E2 82 41
            // gives two replacements, then A.
            ++i;
        }
    }
    return out;
}

}  // namespace tool
}  // namespace vornix
