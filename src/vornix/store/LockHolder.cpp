// The holder record of a file-system lock.
#include "vornix/store/LockHolder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/types.h>
#include <unistd.h>

#include "vornix/util/Misc.h"

namespace vornix {
namespace store {

namespace {

// From /proc/PID/stat: the state (field 3) and the start time in clock ticks after boot
// (field 22); false when the process is gone.
bool processStatus(int64_t pid, char& state, int64_t& startTicks) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name (field 2) is in parentheses and may hold spaces: count after it.
    size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    state = '?';
    startTicks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 3) {
            state = field[0];
        } else if (i == 22) {
            startTicks = std::strtoll(field.c_str(), nullptr, 10);
        }
    }
    return true;
}

int64_t processStartTicks(int64_t pid) {
    char state;
    int64_t start = 0;
    return processStatus(pid, state, start) ? start : 0;
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "unknown";
    }
    return name;
}

}  // namespace

LockHolder LockHolder::thisProcess() {
    LockHolder holder;
    holder.pid = static_cast<int64_t>(::getpid());
    holder.host = hostName();
    holder.processStart = processStartTicks(holder.pid);
    holder.takenMillis = util::nowMillis();
    return holder;
}

std::string LockHolder::toLine() const {
    return "pid=" + std::to_string(pid) + " host=" + host +
           " start=" + std::to_string(processStart) + " taken=" + std::to_string(takenMillis) +
           "\n";
}

bool LockHolder::read(const std::string& path, LockHolder& holder) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return false;
    }
    std::istringstream words(line);
    std::string word;
    int found = 0;
    while (words >> word) {
        size_t eq = word.find('=');
        if (eq == std::string::npos) {
            return false;
        }
        std::string key = word.substr(0, eq);
        std::string value = word.substr(eq + 1);
        if (key == "host") {
            holder.host = value;
            found |= 2;
            continue;
        }
        char* end = nullptr;
        long long number = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || *end != 0) {
            return false;
        }
        if (key == "pid") {
            holder.pid = number;
            found |= 1;
        } else if (key == "start") {
            holder.processStart = number;
        } else if (key == "taken") {
            holder.takenMillis = number;
        }
    }
    return (found & 3) == 3 && holder.pid > 0;
}

bool LockHolder::isOnThisHost() const {
    return host == hostName();
}

bool LockHolder::isAlive() const {
    if (!isOnThisHost() || pid <= 0) {
        return false;
    }
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) {
        return false;
    }
    char state = '?';
    int64_t start = 0;
    if (!processStatus(pid, state, start)) {
        // No process table to look in: a process of that id exists.
        return true;
    }
    // A dead process not yet reaped, or a later one given the same id, is not the holder.
    return state != 'Z' && state != 'X' && (processStart == 0 || start == processStart);
}

std::string LockHolder::describe() const {
    std::time_t seconds = static_cast<std::time_t>(takenMillis / 1000);
    std::tm utc{};
    char when[32] = "an unknown time";
    if (takenMillis > 0 && ::gmtime_r(&seconds, &utc) != nullptr) {
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &utc);
    }
    return "process " + std::to_string(pid) + " on host " + host + " since " + when;
}

}  // namespace store
}  // namespace vornix
