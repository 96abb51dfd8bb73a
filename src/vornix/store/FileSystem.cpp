// The file facility over POSIX.
#include "vornix/store/FileSystem.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "vornix/store/StoreText.h"

namespace vornix {
namespace store {
namespace fs {

namespace {

// Joins the components of an absolute path; "" is the root.
std::u16string joinComponents(const std::vector<std::u16string>& parts) {
    // Every component brings its own leading slash, so {"a", "b"} gives "/a/b" with no separator
    // at the end.
    std::u16string out;
    for (const std::u16string& part : parts) {
        out += u'/';
        out += part;
    }
    return out.empty() ? std::u16string(u"/") : out;
}

// Device and inode number together identify a file, so two spellings that reach it by different
// links compare equal. When either path cannot be examined the answer is false, and absolutePath
// then keeps the ".." components.
bool sameFile(const std::u16string& a, const std::u16string& b) {
    struct stat first;
    struct stat second;
    return ::stat(toUtf8(a).c_str(), &first) == 0 && ::stat(toUtf8(b).c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

// One pass builds two readings of the path: literal keeps each "..", lexical folds it into its
// parent. "/a/b/../c" gives "/a/b/../c" and "/a/c", and the second is returned only when both name
// one existing file or folder.
std::u16string absolutePath(const std::u16string& path) {
    std::u16string full;
    if (!path.empty() && path[0] == u'/') {
        full = path;
    } else {
        std::vector<char> buffer(4096);
        // ERANGE means the working folder's path did not fit, so the buffer doubles (4096, then
        // 8192) until it does.
        while (::getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE) {
            buffer.resize(buffer.size() * 2);
        }
        full = fromUtf8(buffer.data()) + u"/" + path;
    }
    std::vector<std::u16string> literal;
    std::vector<std::u16string> lexical;
    size_t i = 0;
    while (i <= full.size()) {
        size_t end = full.find(u'/', i);
        // The last component has no separator after it, so it ends at full.size(); i then becomes
        // size + 1 and the loop stops.
        if (end == std::u16string::npos) {
            end = full.size();
        }
        std::u16string part = full.substr(i, end - i);
        if (!part.empty() && part != u".") {
            literal.push_back(part);
            if (part != u"..") {
                lexical.push_back(part);
            } else if (!lexical.empty()) {
                lexical.pop_back();
            }
        }
        i = end + 1;
    }
    std::u16string kept = joinComponents(literal);
    std::u16string resolved = joinComponents(lexical);
    // ".." is dropped together with the component before it only where that names the
    // same folder: through a symbolic link it would not.
    if (kept != resolved && sameFile(kept, resolved)) {
        return resolved;
    }
    return kept;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFileOrLink(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a link whose target is gone still counts here while
    // exists() reports false for it.
    return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

bool isReadableAndWritable(const std::string& path) {
    // access() checks against the real user and group ids of the process, not the effective ones.
    return ::access(path.c_str(), R_OK | W_OK) == 0;
}

bool makeDirectories(const std::string& path) {
    if (isDirectory(path)) {
        return true;
    }
    // Tries each prefix from the top down: "/a/b" makes "/a", then "/a/b". The search starts at 1
    // so that the leading slash does not yield an empty prefix.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
        // EEXIST covers parents already present and a folder another process creates at the same
        // moment. It is also what a plain file in the way gives, which is why the result comes
        // from isDirectory at the end.
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    return isDirectory(path);
}

bool listFiles(const std::string& folder, std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    // Closes the stream on every way out, including an exception from push_back. folderFd belongs
    // to the stream and must not be closed separately.
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    int folderFd = ::dirfd(dir);
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        bool regular = entry->d_type == DT_REG;
        // Some file systems report no entry type, and a link's type says nothing of its target, so
        // both are looked up. The 0 flag follows links: a link to a regular file is listed, a
        // broken one is not.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            regular = ::fstatat(folderFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) {
            names.push_back(name);
        }
    }
    return true;
}

bool fileStatus(const std::string& path, int64_t& size, int64_t& modifiedSeconds) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // size and modifiedSeconds are left untouched on failure.
        return false;
    }
    size = st.st_size;
    modifiedSeconds = st.st_mtime;
    return true;
}

const char* openErrorMessage(int errorNumber) {
    switch (errorNumber) {
        case EACCES:
        case EPERM:
        case EROFS:
            return "The file could not be accessed.";
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "An error occurred when writing to the file.";
        case EIO:
            return "An error occurred when reading from the file";
        case ENOMEM:
        case EMFILE:
        case ENFILE:
            return "A fatal error occurred.";
        // Errors without a group of their own, a missing file (ENOENT) among them, get this
        // general message.
        default:
            return "The file could not be opened.";
    }
}

bool syncPath(const std::string& path, bool isFolder) {
    // With O_DIRECTORY the open fails when the path is not a folder. Syncing a folder is what
    // makes its new and renamed entries durable.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (isFolder ? O_DIRECTORY : 0));
    if (fd < 0) {
        return false;
    }
    bool synced = ::fsync(fd) == 0;
    // close() stands first so the descriptor is released even when fsync failed.
    return ::close(fd) == 0 && synced;
}

}  // namespace fs
}  // namespace store
}  // namespace vornix
