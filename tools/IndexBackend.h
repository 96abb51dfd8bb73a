// The tool's one door into the library: every call the commands make into the index goes
// through the functions declared here.
#ifndef VORNIX_TOOLS_INDEXBACKEND_H
#define VORNIX_TOOLS_INDEXBACKEND_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace tool {

// The analyzers the tool knows, the default first.
const std::vector<std::string>& analyzerNames();

// One field of a document to add, with its text in UTF-8.
struct ToolField {
    std::string name;
    std::string value;
    bool stored = false;
    // false: the whole value is indexed as one term.
    bool tokenized = true;
};

// How a writer is opened and tuned. Unset numbers keep the writer's defaults.
struct WriterOptions {
    // One of analyzerNames().
    std::string analyzer = "standard";
    // Erase the index (its files only) and start afresh; a missing index is always created.
    bool create = false;
    std::optional<int32_t> mergeFactor;
    // The count-based flush of the library; when set, ramBufferMB is not used.
    std::optional<int32_t> maxBufferedDocs;
    // The memory budget of the buffered documents in MiB (flush by memory).
    std::optional<double> ramBufferMB;
    // With the memory budget: commits when this many seconds passed since the last commit
    // (the writer also commits each segment the budget makes); 0 turns the timer off.
    double commitEverySeconds = 0;
    // Threads that invert documents; above 1, each takes runs of consecutive documents of
    // about runTextBytes bytes of text (or of runDocs documents), writes each run as a segment, and
    // the segments enter the index in input order. A document that fails is reported to
    // onFailedDocument and left out.
    int32_t threads = 1;
    int64_t runTextBytes = 0;
    // When above 0, the memory a run may take: runTextBytes sizes the first runs, and each
    // later run takes the text that took runBytes in the run inverted last.
    int64_t runBytes = 0;
    // When set, runs are cut by this count of documents instead.
    std::optional<int32_t> runDocs;
    std::function<void(int64_t line, const std::string& reason)> onFailedDocument;
    // Called on the caller's thread before the documents given so far can be committed:
    // before documents are handed to the inverting threads, before a commit, and, on one
    // thread, before each document that may take the buffer to its flush.
    std::function<void()> beforeCommit;
    // Tokens kept per field; unset or 0: no limit.
    std::optional<int32_t> maxFieldLength;
    bool useCompoundFile = true;
};

// A writer open on one index: holds the index's write lock until close() or destruction.
// Every failure is a KavrelError from the library. Used from one thread.
class IndexWriterSession {
  public:
    virtual ~IndexWriterSession() = default;
    // `line` numbers the document in reports (0: none).
    virtual void addDocument(const std::vector<ToolField>& fields, int64_t line = 0) = 0;
    virtual void optimize() = 0;
    // Merges the newest segments so that at most maxSegments remain.
    virtual void optimize(int32_t maxSegments) = 0;
    // Merges the segments this session made into one (on `threads` threads) and commits.
    virtual void mergeNewSegments() = 0;
    // The bytes of input still to come after the next document, when known: on several
    // threads the last runs are cut smaller, so that the threads end at about the same time.
    virtual void setInputLeft(int64_t bytes) = 0;
    // Writes the buffered documents and commits them.
    virtual void commit() = 0;
    // The documents the last commit holds, deleted ones included.
    virtual int32_t committedDocCount() = 0;
    // Adds every document of the indexes in the folders `sources`.
    virtual void addIndexes(const std::vector<std::string>& sources) = 0;
    // Documents in the index, the buffered and the deleted ones included.
    virtual int32_t docCount() = 0;
    // The fields added so far that held more tokens than WriterOptions::maxFieldLength,
    // so that their end is not indexed. Counting them analyses each text up to the limit
    // once more; without a limit it costs nothing.
    virtual int64_t cutFields() const = 0;
    // Flushes the buffered documents and releases the write lock.
    virtual void close() = 0;
};

// Opens a writer on the index in the folder `path`, creating it when it is missing.
// Without `create`, a folder that holds files of the index's naming but no catalogue is
// refused (ErrorIo, naming what is there): only `create` erases.
std::unique_ptr<IndexWriterSession> openWriter(const std::string& path,
                                               const WriterOptions& options);

struct SegmentSummary {
    std::string name;
    int32_t docCount = 0;
};

struct FieldSummary {
    std::string name;
    bool indexed = false;
};

struct IndexSummary {
    int64_t version = 0;
    int32_t numDocs = 0;
    int32_t maxDoc = 0;
    std::vector<SegmentSummary> segments;
    // Sorted by name.
    std::vector<FieldSummary> fields;
};

bool indexExists(const std::string& path);
// The live documents of the index in `path`; 0 when there is no index.
int32_t liveDocCount(const std::string& path);
// The number of the first document after the first `live` documents that are not deleted
// (maxDoc when there are fewer): where the documents added after a moment when the index
// held `live` documents begin, as long as none of the older ones was deleted since.
int32_t documentAfterLive(const std::string& path, int64_t live);
// Of the documents holding `field`:key for each of `keys`, deletes all but the last added
// one when that one is numbered `firstNew` or above (a new copy), and commits; the number
// deleted. A key given twice counts once.
int64_t removeOlderCopies(const std::string& path, const std::string& field,
                          const std::vector<std::string>& keys, int32_t firstNew);
// removeOlderCopies for every term of `field` that more than one document holds (deleted
// ones included); the number deleted.
int64_t removeDuplicateKeys(const std::string& path, const std::string& field);
bool isLocked(const std::string& path);
// Removes the index's lock files whoever holds them.
void unlockIndex(const std::string& path);
// One lock of an index as its file tells it.
struct LockState {
    // "write.lock" or "commit.lock".
    std::string name;
    bool held = false;
    // Whether the file records its holder; then `holder` describes it ("process P on host
    // H since T") and `alive` tells whether it runs on this host now.
    bool known = false;
    std::string holder;
    bool onThisHost = false;
    bool alive = false;
};
// The write and the commit lock of the index in `path`.
std::vector<LockState> lockStates(const std::string& path);
bool isIndexFile(const std::string& name);
IndexSummary describeIndex(const std::string& path);
// Calls onTerm(text, docFreq) for each term of `field`, in term order.
void listTerms(const std::string& path, const std::string& field,
               const std::function<void(const std::string&, int32_t)>& onTerm);
// Deletes every document holding the term field:text; the number deleted.
int32_t deleteDocuments(const std::string& path, const std::string& field, const std::string& text);
// One finding of an index check, in UTF-8; see HxIndexFault.
struct CheckFinding {
    bool isWarning = false;
    std::string segment;
    std::string file;
    std::string compoundFile;
    int64_t offset = -1;
    int64_t compoundOffset = -1;
    std::string field;
    std::string term;
    int32_t document = -1;
    std::string message;
};

// What an index check found and read; see HxIndexCheckReport.
struct CheckSummary {
    int64_t version = 0;
    int32_t segmentCount = 0;
    int64_t documents = 0;
    int64_t deletedDocuments = 0;
    int64_t storedFields = 0;
    int64_t terms = 0;
    int64_t postings = 0;
    int64_t positions = 0;
    int64_t vectorTerms = 0;
    int64_t bytes = 0;
    double seconds = 0;
    std::vector<CheckFinding> findings;
    int64_t faults = 0;
    int64_t warnings = 0;
    int64_t unlistedFaults = 0;
};

// Reads every file of the index in the folder `path` and reports what is damaged; with
// `quick` only the catalogue, the sizes and the dictionary order. Changes nothing.
CheckSummary checkIndex(const std::string& path, bool quick);

// The index's text form of a time in milliseconds since 1970 (fixed width, sorts as the
// times do).
std::string dateText(int64_t millis);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_INDEXBACKEND_H
