// Combines the documents of several readers into one new segment.
#ifndef VORNIX_INDEX_SEGMENTMERGER_H
#define VORNIX_INDEX_SEGMENTMERGER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace store {
class Directory;
}  // namespace store
namespace index {

class FieldInfos;
class IndexReader;
class IndexWriter;
class PostingsWriter;
class SegmentMergeInfo;
class SegmentMergeQueue;
class TermInfosWriter;

// Writes one new segment from its inputs: field infos, stored fields, the term dictionary
// with postings and skip data, norms and term vectors. Deleted documents are dropped and the
// others renumbered densely in input order. Used by one thread (the index writer, under its
// mutex). Holds one reference to each input until destroyed.
class SegmentMerger : public vornix::debug::VornixBase {
  public:
    // A merger writing segment `name` into the writer's directory, with the writer's term
    // index interval and compound-file flag.
    SegmentMerger(IndexWriter* writer, const std::u16string& name);
    // A merger writing segment `name` into directory (a reference is held).
    SegmentMerger(vornix::store::Directory* directory, const std::u16string& name,
                  int32_t termIndexInterval = 128, bool useCompoundFile = true);
    ~SegmentMerger() override;
    SegmentMerger(const SegmentMerger&) = delete;
    SegmentMerger& operator=(const SegmentMerger&) = delete;

    // Appends an input, taking over one reference to it.
    void add(IndexReader* reader);
    // The i-th input (borrowed), or null.
    IndexReader* segmentReader(int32_t i) const;
    // Writes the new segment; its document count. Throws: the errors of the inputs and of
    // the directory; partial files of the new segment may remain.
    int32_t merge();
    // Closes every input.
    void closeReaders();
    // Packs the new segment's files into fileName and appends the packed names to files;
    // the caller deletes them.
    void createCompoundFile(const std::u16string& fileName, std::vector<std::u16string>& files);
    // The same for any segment `segment` of directory with the field table fieldInfos.
    static void packCompoundFile(vornix::store::Directory* directory, const std::u16string& segment,
                                 FieldInfos* fieldInfos, const std::u16string& fileName,
                                 std::vector<std::u16string>& files);

    // Writes the norms file of field `number` of `segment`: `count` norm bytes, one per
    // document in document order. Throws the directory's errors; the file is then
    // incomplete.
    static void writeNormsFile(vornix::store::Directory* directory, const std::u16string& segment,
                               int32_t number, const uint8_t* norms, int32_t count);
    // Lists an input's fields of the kinds given by an IndexReader field-name option.
    using FieldNameLister = std::function<void(int32_t option, std::vector<std::u16string>& names)>;
    // Adds one input's fields to `merged` in the order a merge gives them: the term-vector
    // fields by kind (positions and offsets, positions only, offsets only, neither), then
    // every indexed field, then the unindexed ones. An indexed field is added without norms
    // when omitsNorms says the input keeps none for it. The one definition of the merged
    // field order, shared with the document buffer's direct writing of a merged segment.
    static void addMergedFields(FieldInfos* merged, const FieldNameLister& names,
                                const std::function<bool(const TCHAR*)>& omitsNorms);

  private:
    int32_t mergeFields();
    void mergeTerms();
    void mergeTermInfos();
    void mergeTermInfo(SegmentMergeInfo** cursors, int32_t count);
    void appendPostings(SegmentMergeInfo** cursors, int32_t count);
    void mergeNorms();
    void mergeVectors();

    bool useCompoundFile;
    vornix::store::Directory* directory;  // one reference held
    std::u16string segment;
    std::vector<IndexReader*> readers;  // one reference held to each
    FieldInfos* fieldInfos;
    SegmentMergeQueue* queue;
    PostingsWriter* postingsWriter;
    TermInfosWriter* termInfosWriter;
    int32_t termIndexInterval;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTMERGER_H
