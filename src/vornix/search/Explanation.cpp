// Explanation nodes, deep copies and the text and HTML renderings.
#include "vornix/search/Explanation.h"

#include <cstddef>

#include "vornix/util/StringBuffer.h"

namespace vornix {
namespace search {

// Keeps a tree of values with descriptions and renders it as indented text or nested HTML lists. A
// node owns its children: destroying it deletes the whole subtree, and copying it clones the
// subtree. Each description lives in a fixed array inside the node, filled by setDescription().
// Both renderings pass a single buffer down a recursion that writes a node before its children.
Explanation::Explanation() : value(0.0) {
    description[0] = 0;
}

Explanation::Explanation(double value_, const TCHAR* description_) : value(value_) {
    setDescription(description_);
}

Explanation::Explanation(const Explanation& other) : VornixBase(), value(other.value) {
    setDescription(other.description);
    children.reserve(other.children.size());
    for (const Explanation* child : other.children) {
        children.push_back(new Explanation(*child));
    }
}

Explanation::~Explanation() {
    for (Explanation* child : children) {
        delete child;
    }
}

// Copies at most DescriptionCapacity characters and drops the rest. The terminator may land at
// index DescriptionCapacity, so the array needs one element more than that. The text must not be
// null.
void Explanation::setDescription(const TCHAR* text) {
    int32_t n = 0;
    while (n < DescriptionCapacity && text[n] != 0) {
        description[n] = text[n];
        ++n;
    }
    description[n] = 0;
}

// The child now belongs to this node, so it must come from new and be appended to one parent only.
void Explanation::appendDetail(Explanation* child) {
    children.push_back(child);
}

// The result stays owned by this node.
Explanation* Explanation::detailAt(int32_t i) const {
    if (i < 0 || i >= detailCount()) {
        return nullptr;
    }
    return children[static_cast<size_t>(i)];
}

// Returns deep copies in an array closed by a null pointer. The caller deletes each copy and then
// the array with delete[].
Explanation** Explanation::copyDetails() const {
    Explanation** result = new Explanation*[children.size() + 1];
    size_t made = 0;
    try {
        for (; made < children.size(); ++made) {
            result[made] = new Explanation(*children[made]);
        }
    } catch (...) {
        // made counts the finished copies, so exactly those are deleted before the error goes on.
        for (size_t i = 0; i < made; ++i) {
            delete result[i];
        }
        delete[] result;
        throw;
    }
    result[made] = nullptr;
    return result;
}

Explanation* Explanation::copy() const {
    return new Explanation(*this);
}

// Two spaces for each level: depth 2 indents by four, and zero or less by none.
void Explanation::appendText(util::StringBuffer& buffer, int32_t depth) const {
    for (int32_t i = 0; i < depth; ++i) {
        buffer.append(u"  ");
    }
    buffer.appendFloat(value, 2);
    buffer.append(u" = ");
    buffer.append(description);
    buffer.append(u"\n");
    for (const Explanation* child : children) {
        child->appendText(buffer, depth + 1);
    }
}

// The children's lists go inside this node's list, after its item, so the nesting follows the
// tree.
void Explanation::appendHtml(util::StringBuffer& buffer) const {
    buffer.append(u"<ul>\n<li>");
    buffer.appendFloat(value, 2);
    buffer.append(u" = ");
    buffer.append(description);
    buffer.append(u"</li>\n");
    for (const Explanation* child : children) {
        child->appendHtml(buffer);
    }
    buffer.append(u"</ul>\n");
}

// depth is the indentation of this node; its children start one level deeper.
TCHAR* Explanation::toText(int32_t depth) const {
    util::StringBuffer buffer;
    appendText(buffer, depth);
    return buffer.toString();
}

TCHAR* Explanation::toHtmlList() const {
    util::StringBuffer buffer;
    appendHtml(buffer);
    return buffer.toString();
}

}  // namespace search
}  // namespace vornix
