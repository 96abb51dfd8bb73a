// The highlighter handle.
#include "vornix/handles/HxHighlighter.h"

#include "vornix/search/Highlighter.h"

// The core highlighter with the handles whose core objects it borrows.
struct HxHighlighter::Record {
    // The core highlighter gets its pointers from the member handles, not from the parameters, so
    // what it borrows is held by this record.
    Record(const HxQuery& query_, const HxIndexReader& reader_, const HxAnalyzer& analyzer_)
        : query(query_),
          reader(reader_),
          analyzer(analyzer_),
          core(query.coreQuery(), reader.coreReader(), analyzer.coreAnalyzer()) {}
    // The order of these members matters: the handles are built before the core that reads them in
    // the initializer list, and are destroyed after it.
    HxQuery query;
    HxIndexReader reader;
    HxAnalyzer analyzer;
    vornix::search::Highlighter core;
};

// Copies of the handle point to this one record, so a fragment size or marker set through one copy
// applies to them all.
HxHighlighter::HxHighlighter(const HxQuery& query_, const HxIndexReader& reader_,
                             const HxAnalyzer& analyzer_)
    : record(std::make_shared<Record>(query_, reader_, analyzer_)) {}

HxHighlighter::~HxHighlighter() = default;

void HxHighlighter::setFragmentSize(int32_t size) {
    record->core.setFragmentSize(size);
}

void HxHighlighter::setMaxFragments(int32_t count) {
    record->core.setMaxFragments(count);
}

void HxHighlighter::setMarkers(const HxString& open, const HxString& close) {
    record->core.setMarkers(open, close);
}

void HxHighlighter::setEscapeHtml(bool escape) {
    record->core.setEscapeHtml(escape);
}

void HxHighlighter::setSeparator(const HxString& separator) {
    record->core.setSeparator(separator);
}

HxHighlighter::Outcome HxHighlighter::fragments(int32_t doc, const HxString& field,
                                                std::vector<HxHighlightFragment>& out) {
    // The cast relies on the core numbering its outcomes like Outcome: 0 not stored, 1 no match, 2
    // matched.
    return static_cast<Outcome>(record->core.fragments(doc, field.c_str(), out));
}

HxHighlighter::Outcome HxHighlighter::fragmentsOfText(const HxString& field,
                                                      const HxStringList& values,
                                                      std::vector<HxHighlightFragment>& out) {
    return static_cast<Outcome>(record->core.fragmentsOfText(field.c_str(), values, out));
}

HxString HxHighlighter::markedText(const std::vector<HxHighlightFragment>& fragments) const {
    return record->core.markedText(fragments);
}

HxString HxHighlighter::highlight(int32_t doc, const HxString& field) {
    std::vector<HxHighlightFragment> found;
    // Only a field that is not stored ends early. NoMatch goes on to markedText with its one
    // fragment without spans, so the caller gets the start of the text unmarked.
    if (record->core.fragments(doc, field.c_str(), found) ==
        vornix::search::Highlighter::FieldNotStored) {
        return HxString();
    }
    return record->core.markedText(found);
}

// The pointer is borrowed and stays valid only while some copy of the handle keeps the record.
vornix::search::Highlighter* HxHighlighter::coreHighlighter() const {
    return &record->core;
}
