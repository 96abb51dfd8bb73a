// The benchmark corpus: documents of one JSON Lines file, the same on every machine.
#ifndef VORNIX_BENCH_BENCHCORPUS_H
#define VORNIX_BENCH_BENCHCORPUS_H

#include <cstddef>
#include <string>
#include <vector>

namespace vornix {
namespace bench {

// The source tree: VORNIX_SOURCE_DIR, else the folder above bench/.
std::string sourceDir();

// The corpus file: VORNIX_BENCH_CORPUS, else bench/corpus/corpus.jsonl of the source tree
// (made by bench/setup-corpus.sh from pinned Debian packages).
std::string corpusPath();

// The "body" texts of documents spread evenly over the corpus, in file order: every k-th
// line, k chosen from the file's size so that the lines taken come to about budgetBytes. Bodies
// shorter than shortestBytes (UTF-8) are passed over. Empty when the file cannot be read.
std::vector<std::u16string> corpusBodies(size_t budgetBytes, size_t shortestBytes);

// The string member `key` of a one-line JSON object, as UTF-8; "" when the line is no
// object or the member is absent or no string.
std::string jsonString(const std::string& line, const char* key);

}  // namespace bench
}  // namespace vornix

#endif  // VORNIX_BENCH_BENCHCORPUS_H
