// The highlighter handle: a hit's best fragments with the query's words marked.
#ifndef VORNIX_HANDLES_HXHIGHLIGHTER_H
#define VORNIX_HANDLES_HXHIGHLIGHTER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/handles/HxIndexReader.h"
#include "vornix/handles/HxQuery.h"
#include "vornix/handles/HxString.h"
#include "vornix/search/Highlighter.h"
#include "vornix/util/Export.h"

// A marked place of a fragment (code units [start, end) of its text), and a piece of one
// stored value of a field cut at word boundaries: the text unmarked, the places of the
// matched words as offsets (so a host marks them its own way), where it lies in the value,
// and its score (the summed idf of the distinct matched terms it holds). Plain records over
// HxString, shared with the core.
using HxHighlightSpan = vornix::search::HighlightSpan;
using HxHighlightFragment = vornix::search::HighlightFragment;

// A core Highlighter for one query over one reader: which words match is worked out once,
// then each hit's fields are cut into fragments (see vornix/search/Highlighter.h for what
// is marked and how the fragments are chosen). Keeps the query, the reader and the analyzer
// alive. Copies share one core highlighter; one thread at a time over all copies.
class VORNIX_API HxHighlighter {
  public:
    enum Outcome : int32_t {
        // The document stores no text under the field.
        FieldNotStored = 0,
        // Stored without a word of the query: one fragment from the start, without spans.
        NoMatch = 1,
        // The best fragments, best first.
        Matched = 2,
    };

    // `analyzer` analyses stored text again where the field has no term vector with
    // offsets: give the one the field was indexed with.
    HxHighlighter(const HxQuery& query_, const HxIndexReader& reader_, const HxAnalyzer& analyzer_);
    HxHighlighter(const HxHighlighter& other) = default;
    HxHighlighter& operator=(const HxHighlighter& other) = default;
    ~HxHighlighter();

    // About this many characters per fragment (default 160).
    void setFragmentSize(int32_t size);
    // Fragments kept per field (default 3).
    void setMaxFragments(int32_t count);
    // The texts around a marked word in markedText (default "<b>", "</b>"); markers starting
    // with '<' turn HTML escaping of the text on, others off.
    void setMarkers(const HxString& open, const HxString& close);
    void setEscapeHtml(bool escape);
    // Between two fragments in markedText (default " … ").
    void setSeparator(const HxString& separator);

    // The fragments of document `doc` of the reader in `field`. Throws the reader's
    // KavrelError (8 for a deleted document).
    Outcome fragments(int32_t doc, const HxString& field, std::vector<HxHighlightFragment>& out);
    // The same over texts the host holds, as values of `field`.
    Outcome fragmentsOfText(const HxString& field, const HxStringList& values,
                            std::vector<HxHighlightFragment>& out);
    // The fragments marked (and escaped when on), joined by the separator.
    HxString markedText(const std::vector<HxHighlightFragment>& fragments) const;
    // markedText of fragments(doc, field); the empty text when the field is not stored.
    HxString highlight(int32_t doc, const HxString& field);

    vornix::search::Highlighter* coreHighlighter() const;

  private:
    struct Record;
    std::shared_ptr<Record> record;
};

#endif  // VORNIX_HANDLES_HXHIGHLIGHTER_H
