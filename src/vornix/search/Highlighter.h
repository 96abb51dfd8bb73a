// The highlighter: the best fragments of a hit's stored text, with the query's words marked.
#ifndef VORNIX_SEARCH_HIGHLIGHTER_H
#define VORNIX_SEARCH_HIGHLIGHTER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"

namespace vornix {
namespace analysis {
class Analyzer;
}  // namespace analysis
namespace index {
class IndexReader;
}  // namespace index
namespace search {

class Query;

// One marked place of a fragment: code units [start, end) of the fragment's text.
struct VORNIX_API HighlightSpan {
    int32_t start = 0;
    int32_t end = 0;
    bool operator==(const HighlightSpan& other) const {
        return start == other.start && end == other.end;
    }
};

// A piece of one stored value of a field, cut at word boundaries.
struct VORNIX_API HighlightFragment {
    // The stored text from startOffset to endOffset, unmarked and unescaped.
    std::u16string text;
    // Which value of the field (a document may store several under one name), in the order
    // the stored document lists them.
    int32_t valueIndex = 0;
    // Code units of that value.
    int32_t startOffset = 0;
    int32_t endOffset = 0;
    // The matched words, ascending and apart, relative to `text`.
    std::vector<HighlightSpan> spans;
    // The sum of the idf of the distinct matched terms the fragment holds.
    double score = 0;
};

// Finds, for one query, where a document's stored text matches it, and cuts the text into
// ranked fragments. The marked words are those the query's rewritten form matches: plain
// terms, and every term a prefix, wildcard, fuzzy or range query expands to (tested term by
// term with the same matching as the expansion, so no clause limit applies); the terms of a
// phrase are marked only where the whole phrase matches, within its slop; words of
// prohibited clauses are not marked. The places come from the field's term vector when it
// has offsets (and positions, when the query holds a phrase on the field) and the document
// stores one value of the field; otherwise the stored text is analysed again with the
// analyzer given. Cost: linear in the text analysed, with one lookup per distinct word.
//
// Borrows the query, the reader and the analyzer (one reference is added to the query and
// the reader and dropped at destruction; the analyzer must outlive the highlighter). One
// thread at a time.
class VORNIX_API Highlighter {
  public:
    enum Outcome : int32_t {
        // The document stores no text under the field: no fragment.
        FieldNotStored = 0,
        // Stored, but no word of the query in it: one fragment from the start of the text,
        // without spans.
        NoMatch = 1,
        // Up to getMaxFragments() fragments holding matched words, best first.
        Matched = 2,
    };

    Highlighter(Query* query, index::IndexReader* reader, analysis::Analyzer* analyzer);
    ~Highlighter();
    Highlighter(const Highlighter&) = delete;
    Highlighter& operator=(const Highlighter&) = delete;

    // About this many code units per fragment (default 160; below 1 counts as 1).
    void setFragmentSize(int32_t size);
    int32_t getFragmentSize() const { return fragmentSize; }
    // Fragments kept per field (default 3; below 1 counts as 1).
    void setMaxFragments(int32_t count);
    int32_t getMaxFragments() const { return maxFragments; }
    // The texts put around each marked span by markedText (default "<b>" and "</b>"). Markers
    // that start with '<' make markedText escape the text for HTML, unless setEscapeHtml
    // says otherwise later.
    void setMarkers(const std::u16string& open, const std::u16string& close);
    void setEscapeHtml(bool escape) { escapeHtml = escape; }
    bool getEscapeHtml() const { return escapeHtml; }
    // The text between two fragments in markedText (default " … ").
    void setSeparator(const std::u16string& separator_) { separator = separator_; }

    // Fills `out` (cleared first) with the fragments of document `doc` (a number of the
    // reader) in `field`. Throws: the reader's errors (ErrorInvalidState (8) for a deleted
    // document).
    Outcome fragments(int32_t doc, const TCHAR* field, std::vector<HighlightFragment>& out);
    // The same over texts the caller holds, as values of `field`; always analysed.
    Outcome fragmentsOfText(const TCHAR* field, const std::vector<std::u16string>& values,
                            std::vector<HighlightFragment>& out);
    // The fragments with their spans between the markers (escaped when getEscapeHtml()),
    // joined by the separator; the empty text for none.
    std::u16string markedText(const std::vector<HighlightFragment>& fragments) const;

    // Where the words of one field matched in one value: marks and phrase occurrences.
    struct Matches;
    // The query's word tests for one field.
    struct FieldTests;

  private:
    struct Impl;
    // Cuts the marked places of one value into fragments, appended to `found`.
    void cut(const std::u16string& text, int32_t valueIndex, Matches& matches,
             const FieldTests& tests, std::vector<HighlightFragment>& found) const;
    // The best of `found` into `out`, or the start of the text when nothing matched.
    Outcome finish(const std::vector<std::u16string>& values, std::vector<HighlightFragment>& found,
                   std::vector<HighlightFragment>& out) const;

    Query* query;
    index::IndexReader* reader;
    analysis::Analyzer* analyzer;
    int32_t fragmentSize;
    int32_t maxFragments;
    std::u16string openMarker;
    std::u16string closeMarker;
    std::u16string separator;
    bool escapeHtml;
    std::unique_ptr<Impl> impl;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_HIGHLIGHTER_H
