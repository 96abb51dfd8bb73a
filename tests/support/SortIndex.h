// Small in-memory indexes of untokenized field values, for sorting and filter tests.
#ifndef VORNIX_TESTS_SUPPORT_SORTINDEX_H
#define VORNIX_TESTS_SUPPORT_SORTINDEX_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/IndexBuilder.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/store/RAMDirectory.h"

namespace vornix {
namespace testsupport {

// One document: field name to value. A value is indexed as one untokenized term (and
// stored), unless the field name starts with "t", which is tokenized by white space.
using FieldValues = std::map<std::u16string, std::u16string>;

// The documents in a RAM directory, split into segments of the given sizes (one segment
// when none are given), and a reader over them, closed and released at the end.
class SortIndex {
  public:
    explicit SortIndex(const std::vector<FieldValues>& docs,
                       std::vector<int32_t> segmentSizes = {}) {
        std::vector<DocPlan> plans;
        for (const FieldValues& doc : docs) {
            DocPlan plan;
            for (const auto& field : doc) {
                const bool tokenized = !field.first.empty() && field.first[0] == u't';
                plan.push_back(
                    {field.first, field.second,
                     document::Field::StoreYes | (tokenized ? document::Field::IndexTokenized
                                                            : document::Field::IndexUntokenized)});
            }
            plans.push_back(plan);
        }
        if (segmentSizes.empty() && !docs.empty()) {
            segmentSizes.push_back(static_cast<int32_t>(docs.size()));
        }
        buildIndex(&directory, plans, segmentSizes, false);
        reader = index::IndexReader::open(&directory);
    }
    ~SortIndex() {
        if (reader != nullptr) {
            reader->close();
            releaseRef(reader);
        }
    }
    SortIndex(const SortIndex&) = delete;
    SortIndex& operator=(const SortIndex&) = delete;

    // Closes and releases the reader now.
    void closeReader() {
        reader->close();
        releaseRef(reader);
    }

    store::RAMDirectory directory;
    index::IndexReader* reader;
};

}  // namespace testsupport
}  // namespace vornix

#endif  // VORNIX_TESTS_SUPPORT_SORTINDEX_H
