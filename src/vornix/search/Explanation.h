// The tree by which a weight explains one document's score, and its two renderings.
#ifndef VORNIX_SEARCH_EXPLANATION_H
#define VORNIX_SEARCH_EXPLANATION_H

#include <cstdint>
#include <vector>

#include "vornix/util/Export.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

namespace vornix {
namespace util {
class StringBuffer;
}  // namespace util

namespace search {

// One node: a value, a text saying what the value is, and the child nodes whose values
// combine into it. A node owns its children: destroying it destroys them. The tree belongs
// to whoever asked for the explanation; nothing keeps a reference to it. Not for
// subclassing, not shared between threads.
class VORNIX_API Explanation : public debug::VornixBase {
  public:
    // Longest description kept, in code units; longer text is cut.
    static constexpr int32_t DescriptionCapacity = 199;

    // Value 0.0, empty description, no details.
    Explanation();
    // Requires: description not null.
    Explanation(double value_, const TCHAR* description_);
    // Copies value and description and appends a deep copy of every detail.
    Explanation(const Explanation& other);
    Explanation& operator=(const Explanation&) = delete;
    ~Explanation() override;

    double getValue() const { return value; }
    void setValue(double value_) { value = value_; }
    // The description; borrowed, valid until the node changes or is destroyed.
    const TCHAR* getDescription() const { return description; }
    // Copies the text, cut to its first DescriptionCapacity code units.
    // Requires: text not null.
    void setDescription(const TCHAR* text);

    // Appends a child; the node takes ownership. Requires: child not null.
    void appendDetail(Explanation* child);
    int32_t detailCount() const { return static_cast<int32_t>(children.size()); }
    // The i-th child, borrowed; null when i is out of range.
    Explanation* detailAt(int32_t i) const;
    // A deep copy of each child in order, then a null entry. Caller frees the copies with
    // delete and the array with delete[].
    Explanation** copyDetails() const;
    // A deep copy of the tree. Caller owns it.
    Explanation* copy() const;

    // One line per node, indented by two spaces per level below `depth`: the value with two
    // fraction digits, " = ", the description, a line feed. Caller frees with delete[].
    TCHAR* toText(int32_t depth = 0) const;
    // Nested HTML lists: "<ul>\n<li>value = description</li>\n", the children's lists,
    // "</ul>\n". Caller frees with delete[].
    TCHAR* toHtmlList() const;

  private:
    void appendText(util::StringBuffer& buffer, int32_t depth) const;
    void appendHtml(util::StringBuffer& buffer) const;

    double value;
    TCHAR description[DescriptionCapacity + 1];
    std::vector<Explanation*> children;
};

}  // namespace search
}  // namespace vornix

#endif  // VORNIX_SEARCH_EXPLANATION_H
