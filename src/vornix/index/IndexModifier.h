// The index modifier: adding and deleting documents of one index through one object.
#ifndef VORNIX_INDEX_INDEXMODIFIER_H
#define VORNIX_INDEX_INDEXMODIFIER_H

#include <cstdint>
#include <string>

#include "vornix/util/Export.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace analysis {
class Analyzer;
}  // namespace analysis
namespace document {
class Document;
}  // namespace document
namespace store {
class Directory;
}  // namespace store

namespace index {

class IndexReader;
class IndexWriter;
class Term;
class TermDocs;
class TermEnum;

// Adds and deletes documents of one index. Adding needs an index writer and deleting an
// index reader, which cannot both hold the index's write lock, so the modifier keeps
// exactly one of them open and switches (closing the one, which commits its work, and
// opening the other) whenever the next operation needs the other kind. The writer settings
// given to the modifier are applied to every writer it opens.
//
// Reference counted. Every operation but the constructors, close and toString holds the
// directory's directoryMutex, so threads may share a modifier. Every operation but those,
// and getCurrentVersion, throws ErrorIllegalState "Index is closed" after close(); the
// errors of the writer and the reader pass through (for example ErrorIo "Lock obtain
// timed out" when another writer holds the index), and after a failed switch neither a
// writer nor a reader is open.
class VORNIX_API IndexModifier : public vornix::debug::VornixBase {
  public:
    // Holds a reference to `directory`. With `create` a new empty index is made (the old
    // one erased once the write lock is held) and the modifier starts with a writer;
    // otherwise with a reader. `analyzer` is not owned and must outlive the modifier.
    IndexModifier(vornix::store::Directory* directory, vornix::analysis::Analyzer* analyzer,
                  bool create);
    // As above on the file-system index at `path`; the folder is made when missing.
    IndexModifier(const std::u16string& path, vornix::analysis::Analyzer* analyzer, bool create);
    // Closes the modifier when still open; never throws.
    ~IndexModifier() override;

    IndexModifier(const IndexModifier&) = delete;
    IndexModifier& operator=(const IndexModifier&) = delete;

    // Writer mode. A null analyzer means the modifier's.
    void addDocument(vornix::document::Document* doc,
                     vornix::analysis::Analyzer* analyzer = nullptr);
    // Reader mode.
    void deleteDocument(int32_t n);
    // Reader mode; the number of documents deleted.
    int32_t deleteDocuments(Term* term);
    // Reader mode: fills `doc` with document n's stored fields.
    bool document(int32_t n, vornix::document::Document& doc);
    // Reader mode: a new document (caller owns one reference), or null.
    vornix::document::Document* document(int32_t n);
    // Reader mode: the documents of `term`. Caller owns one reference.
    TermDocs* termDocs(Term* term);
    // Reader mode: the terms from `term` on, or all terms when it is null. Caller owns one
    // reference.
    TermEnum* terms(Term* term);
    // Either mode, without switching: the writer's docCount (deleted documents included)
    // or the reader's numDocs (deleted documents excluded).
    int32_t docCount();
    // Writer mode.
    void optimize();
    // Commits pending work by closing the open writer or reader and opening a new one of
    // the same kind.
    void flush();

    // The getters switch to writer mode and answer from the open writer. The setters keep
    // the value for every writer the modifier opens and set it on an open writer.
    // setMaxBufferedDocs and setMergeFactor throw ErrorIllegalArgument for a value below
    // 1 and 2.
    bool getUseCompoundFile();
    void setUseCompoundFile(bool value);
    int32_t getMaxBufferedDocs();
    void setMaxBufferedDocs(int32_t value);
    int32_t getMaxFieldLength();
    void setMaxFieldLength(int32_t value);
    int32_t getMergeFactor();
    void setMergeFactor(int32_t value);

    // The version of the index's committed catalogue.
    int64_t getCurrentVersion();
    // "Index@" followed by the directory's text; also after close.
    std::u16string toString() const;
    // Closes the open writer or reader and releases the directory. Nothing when closed.
    void close();

  private:
    void init(vornix::store::Directory* directory_, vornix::analysis::Analyzer* analyzer_,
              bool create);
    // The steps below require directoryMutex held.
    void assureOpen() const;
    void createIndexWriter();
    void createIndexReader();
    void closeWriter();
    void closeReader();

    IndexWriter* indexWriter;
    IndexReader* indexReader;
    vornix::store::Directory* directory;
    vornix::analysis::Analyzer* analyzer;
    bool open;
    bool useCompoundFile;
    int32_t maxBufferedDocs;
    int32_t maxFieldLength;
    int32_t mergeFactor;
    // Whether close() also gives back the directory (the modifier opened it by path).
    bool closeDirectory;
    std::u16string description;
};

}  // namespace index
}  // namespace vornix

#endif  // VORNIX_INDEX_INDEXMODIFIER_H
