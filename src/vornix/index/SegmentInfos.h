// The segment catalogue ("segments") and the list of files left to delete ("deletable").
#ifndef VORNIX_INDEX_SEGMENTINFOS_H
#define VORNIX_INDEX_SEGMENTINFOS_H

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {
class Directory;
}
namespace index {

// One segment of an index: its name, its document count (deleted documents included) and
// the directory holding its files (not owned).
class VORNIX_API SegmentInfo : public debug::VornixBase {
  public:
    SegmentInfo(const std::u16string& name_, int32_t docCount_, store::Directory* directory_)
        : name(name_), docCount(docCount_), directory(directory_) {}

    std::u16string name;
    int32_t docCount;
    store::Directory* directory;
};

// The ordered list of an index's segments with the catalogue version and the segment-name
// counter. No lock of its own: the index writer changes it under its writerMutex and writes
// it under the commit lock.
//
// "segments" layout (written):
//   format        Int32   -1
//   version       Int64
//   counter       Int32
//   segmentCount  Int32
//   segmentCount times:
//     name        String
//     docCount    Int32
// The older layout (first Int32 >= 0) is read as well: counter Int32, segmentCount Int32,
// the entries, then an optional version Int64.
//
// "deletable" layout:
//   count   Int32
//   count times:
//     name  String
class VORNIX_API SegmentInfos : public debug::VornixBase {
  public:
    // Empty; version = now in milliseconds, counter = 0. With ownsInfos the catalogue releases
    // its entries when destroyed.
    explicit SegmentInfos(bool ownsInfos_ = true);
    ~SegmentInfos() override;
    SegmentInfos(const SegmentInfos&) = delete;
    SegmentInfos& operator=(const SegmentInfos&) = delete;

    // Entry i, or null outside the list. The catalogue keeps it.
    SegmentInfo* info(int32_t i) const;
    // Appends; the catalogue takes over the caller's reference (released, when it owns its
    // entries, if the list cannot grow).
    void add(SegmentInfo* info);
    int32_t size() const { return static_cast<int32_t>(infos.size()); }
    // Releases and removes the entries from i to the end; nothing when i >= size().
    void removeFrom(int32_t i);

    // Replaces version and counter and appends the entries of "segments". Throws KavrelError 1
    // when the file is missing or truncated or names a segment that is not a plain file name,
    // 3 for an unknown format.
    void read(store::Directory* directory);
    // Advances the version by 1 and writes "segments.new", then renames it to "segments". On
    // failure the old catalogue stays in force and the error passes on.
    void write(store::Directory* directory);

    int64_t version() const { return version_; }
    // The number of the next new segment's name. Atomic: a writer hands out names to runs
    // on other threads while the catalogue is written.
    std::atomic<int32_t> counter;

    // The version of the catalogue in `directory`, reading as little as possible.
    static int64_t readCurrentVersion(store::Directory* directory);

    // The names in "deletable", or an empty list when there is no such file. Throws
    // KavrelError 1 for a truncated file or a name that is not a plain file name.
    static std::vector<std::u16string> readDeletable(store::Directory* directory);
    // Writes "deleteable.new" and renames it to "deletable" (also for an empty list).
    static void writeDeletable(store::Directory* directory,
                               const std::vector<std::u16string>& names);

    // The name of the segment for `counter`: "_" and the counter in base 36.
    static std::u16string segmentName(int32_t counter);
    // The counter segmentName gave `name`; -1 when segmentName gives no such name.
    static int32_t segmentNumber(const std::u16string& name);

    // Raises counter past the number of every segment listed whose name segmentName could
    // have given, so that a new segment never takes the name of a listed one, even when
    // the stored counter was damaged.
    void raiseCounterPastListedSegments();

  private:
    int64_t version_;
    std::vector<SegmentInfo*> infos;
    bool ownsInfos;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTINFOS_H
