// Reading the benchmark corpus.
#include "BenchCorpus.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "vornix/store/StoreText.h"

namespace vornix {
namespace bench {

// Without the override the root comes from the path this file was compiled under: cutting at the
// last slash twice turns /src/v/bench/BenchCorpus.cpp into /src/v/bench and then /src/v.
std::string sourceDir() {
    const char* dir = std::getenv("VORNIX_SOURCE_DIR");
    if (dir != nullptr) {
        return dir;
    }
    std::string file = __FILE__;
    file = file.substr(0, file.find_last_of('/'));
    return file.substr(0, file.find_last_of('/'));
}

std::string corpusPath() {
    const char* path = std::getenv("VORNIX_BENCH_CORPUS");
    return path != nullptr ? path : sourceDir() + "/bench/corpus/corpus.jsonl";
}

std::string jsonString(const std::string& line, const char* key) {
    // With exceptions switched off, malformed text yields a discarded value, which is no object
    // and so ends in "" below.
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    if (!object.is_object()) {
        return "";
    }
    const auto member = object.find(key);
    return member != object.end() && member->is_string() ? member->get<std::string>() : "";
}

std::vector<std::u16string> corpusBodies(size_t budgetBytes, size_t shortestBytes) {
    std::vector<std::u16string> bodies;
    const std::string path = corpusPath();
    struct stat status;
    // A zero budget must leave here, because the stride divides by it.
    if (::stat(path.c_str(), &status) != 0 || budgetBytes == 0) {
        return bodies;
    }
    const size_t fileBytes = static_cast<size_t>(status.st_size);
    const size_t stride = fileBytes > budgetBytes ? (fileBytes + budgetBytes - 1) / budgetBytes : 1;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    for (size_t n = 0; std::getline(in, line); ++n) {
        if (n % stride != 0) {
            continue;
        }
        const std::string body = jsonString(line, "body");
        if (body.size() >= shortestBytes) {
            bodies.push_back(store::fromUtf8(body));
        }
    }
    return bodies;
}

}  // namespace bench
}  // namespace vornix
