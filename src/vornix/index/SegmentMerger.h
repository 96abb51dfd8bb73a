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
class Term;
class TermInfo;
class TermInfosWriter;

// Writes one new segment from its inputs: field infos, stored fields, the term dictionary
// with postings and skip data, norms and term vectors. Deleted documents are dropped and the
// others renumbered densely in input order. Used by one thread (the index writer), which
// may let merge() work on more threads (setThreads). Holds one reference to each input
// until destroyed.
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
    // Postings bytes a part of a merge on several threads takes at least.
    static constexpr int64_t DefaultSmallestPart = 256 * 1024;
    // The threads merge() may use, the calling one included (1, the default: that one
    // alone; below 1 counts as 1). With more, when the inputs are segment readers holding
    // postings for at least two parts of smallestPart bytes, the terms are cut into ranges
    // of about equal postings by the inputs' dictionary indexes, merged at once and written
    // in order, while another thread writes the stored fields, norms and term vectors; the
    // files are the same bytes as on one thread. A thread the system cannot start leaves
    // its share to the others, or to the calling thread alone. Memory: the ranges merged
    // ahead of the writing (twice the threads at most) are held in memory, each about
    // 1/(8 * threads) of the new segment's postings and dictionary.
    void setThreads(int32_t threads_, int64_t smallestPart_ = DefaultSmallestPart) {
        threads = threads_ < 1 ? 1 : threads_;
        smallestPart = smallestPart_ < 1 ? 1 : smallestPart_;
    }
    // Whether the postings of an input without deletions are copied as the bytes its files
    // hold (true, the default), or read and written anew (false). The files are the same for
    // inputs this library wrote; positions an input holds in more bytes than needed are
    // copied as they are (they read the same), where reading writes them anew.
    void setCopyPostings(bool copy) { copyPostings = copy; }
    // For tests: after `starts` more threads are started by merges (of any merger in the
    // process), every further start fails as when the system has no thread to give, and
    // the merges go on with the threads they have; negative (the default) lets every start
    // through.
    static void failThreadStartsAfter(int32_t starts);
    // The term ranges the last merge() merged at once: 1 when it took one thread for them.
    int32_t termRanges() const { return ranges; }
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
    struct TermPart;

    // The merged field table, written to ".fnm".
    void mergeFieldInfos();
    // The stored fields; the count of documents written.
    int32_t mergeStoredFields();
    // Creates the postings and dictionary writers, runs `write` with them and closes them,
    // passing on the first failure.
    void writeTerms(const std::function<void()>& write);
    // Merges the terms t with low <= t < high (null: no bound) into `postings`, handing
    // each merged term with its entry to `add`.
    void mergeTermRange(Term* low, Term* high, PostingsWriter* postings,
                        const std::function<void(Term* term, const TermInfo& info)>& add);
    // Appends the postings of the cursor's current term.
    void appendPostings(SegmentMergeInfo* cursor, PostingsWriter* postings) const;
    // Cuts the terms of the inputs into at most `parts` ranges of about equal postings by
    // their dictionaries' indexes: the bounds between them, in order (caller releases
    // them). False when an input is not a segment reader or there is too little to cut.
    bool cutTerms(int32_t parts, std::vector<Term*>& bounds);
    // The merge on `threads` threads with the term ranges `bounds` cuts; the document count.
    int32_t mergeInParts(const std::vector<Term*>& bounds);
    // Merges the i-th term range of `bounds` into a part of its own.
    TermPart* mergeTermPart(const std::vector<Term*>& bounds, size_t i);
    // Appends a merged part to the segment's postings and dictionary.
    void writeTermPart(TermPart& part);
    void mergeNorms();
    void mergeVectors();

    bool useCompoundFile;
    vornix::store::Directory* directory;  // one reference held
    std::u16string segment;
    std::vector<IndexReader*> readers;  // one reference held to each
    FieldInfos* fieldInfos;
    PostingsWriter* postingsWriter;
    TermInfosWriter* termInfosWriter;
    int32_t termIndexInterval;
    int32_t threads = 1;
    int32_t ranges = 1;
    bool copyPostings = true;
    int64_t smallestPart = DefaultSmallestPart;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_SEGMENTMERGER_H
