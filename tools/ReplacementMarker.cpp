// The marker of a replacing run: its key field, where its documents begin and its keys.
#include "ReplacementMarker.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace vornix {
namespace tool {

namespace {

// Keeps a line-based record of a run in the index folder and reads it back for a later run. The
// constructor writes the opening lines, add() collects keys in memory, flush() puts them in the
// file and setFirstNew() follows them with the document number. The static functions work on a
// marker left behind, without an open object. Both ways of writing end in writeAll(), which
// reports failures as exceptions.
std::string markerPath(const std::string& index) {
    return index + "/" + ReplacementMarker::FileName;
}

std::string escapeKey(const std::string& key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

// Takes the character after a backslash together with it, so an escaped backslash followed by a
// plain "n" does not turn into a line end. A lone backslash at the end of the text is kept.
std::string unescapeKey(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

[[noreturn]] void throwWriteFailure(const std::string& path, int error) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

// Accepts digits only, at most 18 of them, so the sum stays below 10^18 and cannot overflow
// int64_t. On failure `value` is left untouched, which is why read() keeps -1 for a number it
// cannot parse.
bool parseCount(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 18) {
        return false;
    }
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// write(2) may take only part of the text or be interrupted by a signal, so the loop goes on from
// the bytes already written until none are left.
void writeAll(int fd, const std::string& path, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throwWriteFailure(path, errno);
        }
        done += size_t(n);
    }
}

}  // namespace

std::optional<ReplacementMarker::Record> ReplacementMarker::read(const std::string& index) {
    std::ifstream in(markerPath(index), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    Record record;
    size_t start = 0;
    bool first = true;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (first && line.compare(0, 6, "field ") != 0) {
            // An older tool's marker: the key field alone.
            record.field = line;
            break;
        }
        first = false;
        if (line.compare(0, 6, "field ") == 0) {
            record.field = line.substr(6);
        } else if (line.compare(0, 4, "key ") == 0) {
            record.keys.push_back(unescapeKey(line.substr(4)));
        } else if (line.compare(0, 12, "live-before ") == 0) {
            parseCount(line.substr(12), record.liveBefore);
        } else if (line.compare(0, 10, "first-new ") == 0) {
            // A later first-new line overrides an earlier one, so a line added by appendFirstNew()
            // counts.
            parseCount(line.substr(10), record.firstNew);
        }
    }
    // Without a key field the record is of no use, so an empty file, or one whose first line was
    // cut short, counts as no marker.
    if (record.field.empty()) {
        return std::nullopt;
    }
    return record;
}

// Opening truncates a marker already there, so whatever an unfinished run left must be read before
// this. The field line has to come first, because read() takes any other first line for the older
// format.
ReplacementMarker::ReplacementMarker(const std::string& index, const std::string& field,
                                     int64_t liveBefore)
    : path(markerPath(index)) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throwWriteFailure(path, errno);
    }
    write("field " + field + "\nlive-before " + std::to_string(liveBefore) + "\n");
}

// Closes the file but leaves it on disk, so a run that ends without remove() can still be found by
// the next one. Keys not yet flushed are dropped.
ReplacementMarker::~ReplacementMarker() {
    if (fd >= 0) {
        ::close(fd);
    }
}

void ReplacementMarker::add(const std::string& key) {
    pending += "key ";
    pending += escapeKey(key);
    pending += '\n';
}

void ReplacementMarker::flush() {
    if (!pending.empty()) {
        write(pending);
        // Reached only when the write succeeded; after an exception the keys are still pending.
        pending.clear();
    }
}

void ReplacementMarker::setFirstNew(int64_t document) {
    flush();
    write("first-new " + std::to_string(document) + "\n");
}

// Setting fd to -1 keeps the destructor from closing the descriptor again and turns later writes
// into no-ops.
void ReplacementMarker::remove() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    ::unlink(path.c_str());
}

void ReplacementMarker::appendFirstNew(const std::string& index, int64_t document) {
    const std::string path = markerPath(index);
    // There is no O_CREAT, so a marker that is not there is an error and no new file holding only
    // this line appears.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        throwWriteFailure(path, errno);
    }
    // The descriptor is a plain int that nothing else closes, so it is closed here before the
    // exception goes on.
    try {
        writeAll(fd, path, "first-new " + std::to_string(document) + "\n");
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

void ReplacementMarker::removeFrom(const std::string& index) {
    ::unlink(markerPath(index).c_str());
}

void ReplacementMarker::write(const std::string& text) {
    if (fd < 0) {
        return;
    }
    writeAll(fd, path, text);
}

}  // namespace tool
}  // namespace vornix
