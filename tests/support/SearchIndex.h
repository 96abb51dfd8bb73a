// A small in-memory index of body texts and a searcher over it, for search tests.
#ifndef VORNIX_TESTS_SUPPORT_SEARCHINDEX_H
#define VORNIX_TESTS_SUPPORT_SEARCHINDEX_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/IndexBuilder.h"
#include "support/TestText.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/TermQuery.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/Misc.h"
#include "vornix/util/RefGuard.h"

namespace vornix {
namespace testsupport {

// Document d has the stored, untokenized field "id" = "d<d>" and the tokenized field "body"
// = bodies[d] (whitespace analysis). The documents are split into segments of the given
// sizes (all in one segment when none are given), and a reader and a searcher are opened.
class SearchIndex {
  public:
    explicit SearchIndex(const std::vector<std::string>& bodies,
                         std::vector<int32_t> segmentSizes = {}) {
        std::vector<DocPlan> docs;
        for (size_t d = 0; d < bodies.size(); ++d) {
            docs.push_back({{u"id", u16("d" + std::to_string(d)),
                             document::Field::StoreYes | document::Field::IndexUntokenized},
                            {u"body", u16(bodies[d]),
                             document::Field::StoreNo | document::Field::IndexTokenized}});
        }
        open(docs, std::move(segmentSizes));
    }
    // An index of the given documents.
    SearchIndex(const std::vector<DocPlan>& docs, std::vector<int32_t> segmentSizes) {
        open(docs, std::move(segmentSizes));
    }
    ~SearchIndex() {
        searcher.reset();
        reader->close();
        releaseRef(reader);
    }
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    store::RAMDirectory directory;
    index::IndexReader* reader;
    std::unique_ptr<search::IndexSearcher> searcher;

  private:
    void open(const std::vector<DocPlan>& docs, std::vector<int32_t> segmentSizes) {
        if (segmentSizes.empty() && !docs.empty()) {
            segmentSizes.push_back(static_cast<int32_t>(docs.size()));
        }
        buildIndex(&directory, docs, segmentSizes, false);
        reader = index::IndexReader::open(&directory);
        searcher.reset(new search::IndexSearcher(reader));
    }
};

// A new term query on (field, text); the caller owns one reference.
inline search::TermQuery* newTermQuery(const TCHAR* field, const TCHAR* text) {
    vornix::RefGuard<index::Term> term(new index::Term(field, text));
    return new search::TermQuery(term.get());
}

// Core text as a std::u16string; frees the text.

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_SEARCHINDEX_H
