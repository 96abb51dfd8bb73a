// The suggester handle.
#include "vornix/handles/HxSuggester.h"

#include "vornix/search/Suggester.h"

// The core suggester with the handles whose core objects it borrows.
struct HxSuggester::Record {
    // `core` is built from the stored handles and not from the parameters, so what it borrows is
    // what this record keeps alive.
    Record(const HxIndexReader& reader_, const HxAnalyzer& analyzer_)
        : reader(reader_),
          analyzer(analyzer_),
          core(reader.coreReader(), analyzer.coreAnalyzer()) {}
    // Keep the handles declared before `core`: members are built in this order and destroyed in
    // reverse, so the suggester goes before the reader and analyzer it uses.
    HxIndexReader reader;
    HxAnalyzer analyzer;
    vornix::search::Suggester core;
};

HxSuggester::HxSuggester(const HxIndexReader& reader_, const HxAnalyzer& analyzer_)
    : record(std::make_shared<Record>(reader_, analyzer_)) {}

HxSuggester::~HxSuggester() = default;

void HxSuggester::setMaxDocFreq(int32_t docFreq) {
    record->core.setMaxDocFreq(docFreq);
}

void HxSuggester::setMaxEdits(int32_t edits) {
    record->core.setMaxEdits(edits);
}

HxString HxSuggester::suggestTerm(const HxString& field, const HxString& term,
                                  int32_t* suggestionDocFreq) {
    return record->core.suggestTerm(field.c_str(), term, suggestionDocFreq);
}

HxString HxSuggester::suggestQuery(const HxString& text, const HxStringList& fields) {
    return record->core.suggestQuery(text, fields);
}

// Points into the shared record: valid only while some copy of this handle holds it, and not to be
// deleted by the caller.
vornix::search::Suggester* HxSuggester::coreSuggester() const {
    return &record->core;
}
