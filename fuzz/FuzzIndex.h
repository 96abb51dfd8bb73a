// Shared pieces of the fuzz targets: a small index that uses every file kind, and a walk
// that reads everything a search or a merge would read from an index.
#ifndef VORNIX_FUZZ_FUZZINDEX_H
#define VORNIX_FUZZ_FUZZINDEX_H

#include <cstdint>
#include <string>
#include <vector>

#include "vornix/index/IndexReader.h"
#include "vornix/store/RAMDirectory.h"

namespace vornix {
namespace fuzz {

// Fills `directory` with a two-segment index: 40 merged documents (so the postings carry
// skip data) and 3 more, stored, compressed, unnormed and term-vector fields, two
// deletions. `compound` packs each segment into a compound file.
void buildSmallIndex(vornix::store::RAMDirectory* directory, bool compound);

// The whole content of `name` in `directory`.
std::vector<uint8_t> fileBytes(vornix::store::Directory* directory, const std::u16string& name);
// Creates or replaces `name` in `directory` with exactly `bytes`.
void putFile(vornix::store::Directory* directory, const std::u16string& name, const uint8_t* bytes,
             size_t size);

// Reads every stored document, term, postings list (by next, read and skipTo), position,
// norm and term vector of `reader`. KavrelErrors pass on; everything opened is released.
void readEverything(vornix::index::IndexReader* reader);

// Opens the index in `directory`, reads everything, merges it into a new index and reads
// that, then optimises `directory` itself. Any KavrelError ends the step quietly; any
// other failure escapes to the fuzzer.
void exerciseIndex(vornix::store::RAMDirectory* directory);

// Writes each file of `directory` into folder `folder` as a seed: one selector byte
// (`firstSelector` + index in `names`) and the file's bytes.
void writeSeeds(vornix::store::Directory* directory, const std::vector<std::u16string>& names,
                uint8_t firstSelector, const std::string& folder);

}  // namespace fuzz
}  // namespace vornix

#endif  // VORNIX_FUZZ_FUZZINDEX_H
