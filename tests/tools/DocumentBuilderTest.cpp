// The tool's documents: one document and its fields refilled for each list of fields.
#include "DocumentBuilder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "vornix/document/Document.h"
#include "vornix/document/Field.h"

namespace vornix {
namespace tool {
namespace {

// Checks that one reused builder gives each document exactly the fields asked for, in order and
// with the right flags. The small makers produce stored tool fields, tokenized or not; the built
// document is then flattened into plain records and compared with a hand-written list. Both tests
// keep a single builder across all their builds, so anything left over from an earlier document
// shows up as an extra, missing or altered field.
ToolField text(const std::string& name, const std::string& value) {
    return ToolField{name, value, true, true};
}

// Differs from text() only in the last flag: stored, but not tokenized.
ToolField keyword(const std::string& name, const std::string& value) {
    return ToolField{name, value, true, false};
}

// One field as the built document lists it.
struct Listed {
    std::u16string name;
    std::u16string text;
    bool stored;
    bool tokenized;
    bool operator==(const Listed& o) const {
        return name == o.name && text == o.text && stored == o.stored && tokenized == o.tokenized;
    }
};

// gtest prints mismatches through this. It gives the length of a text, not the text itself,
// because one case has a body of 5000 units.
std::ostream& operator<<(std::ostream& out, const Listed& l) {
    return out << std::string(l.name.begin(), l.name.end()) << (l.tokenized ? " text" : " keyword")
               << (l.stored ? " stored" : "") << " of " << l.text.size() << " units";
}

// Follows the linked list to its null end, so field order and repeated names are kept. Names and
// texts are copied into strings, so the result stays valid when the next build refills the
// document.
std::vector<Listed> listed(const HxDocument& document) {
    std::vector<Listed> fields;
    for (const auto* node = document.coreDocument()->fieldList(); node != nullptr;
         node = node->next) {
        const vornix::document::Field* f = node->field;
        fields.push_back(Listed{f->name(), f->stringValue(), f->isStored(), f->isTokenized()});
    }
    return fields;
}

struct BuildCase {
    const char* what;
    std::vector<ToolField> fields;
    std::vector<Listed> expected;
};

// The order of the cases is part of the test: each one is built on whatever state the cases above
// it left in the builder.
TEST(DocumentBuilderTest, EachDocumentListsItsOwnFieldsWhateverCameBefore) {
    const std::vector<ToolField> first = {keyword("id", "1"), text("title", "Alpha"),
                                          text("body", "one two three")};
    const std::vector<Listed> firstListed = {{u"id", u"1", true, false},
                                             {u"title", u"Alpha", true, true},
                                             {u"body", u"one two three", true, true}};
    // Neighbouring cases differ in one respect each. "Alpha" followed by "B" and an empty body
    // would show leftover text; 5000 units follow that empty body; a dropped field, a swapped
    // order and changed flags would show stale fields. The first list returns after the repeated
    // names and again after the empty document. In the non-ASCII title, six UTF-8 bytes become
    // three UTF-16 units: one for the first character and a surrogate pair for the second.
    const std::vector<BuildCase> cases = {
        {"the first", first, firstListed},
        {"the same fields with shorter texts",
         {keyword("id", "2"), text("title", "B"), text("body", "")},
         {{u"id", u"2", true, false}, {u"title", u"B", true, true}, {u"body", u"", true, true}}},
        {"longer texts, not ASCII",
         {keyword("id", "3"), text("title", "\xC3\xBC\xF0\x9F\x98\x80 and more than before"),
          text("body", std::string(5000, 'b'))},
         {{u"id", u"3", true, false},
          {u"title", u"\u00FC\U0001F600 and more than before", true, true},
          {u"body", std::u16string(5000, u'b'), true, true}}},
        {"a field left out",
         {keyword("id", "4"), text("body", "x")},
         {{u"id", u"4", true, false}, {u"body", u"x", true, true}}},
        {"the fields in another order",
         {text("body", "y"), keyword("id", "5")},
         {{u"body", u"y", true, true}, {u"id", u"5", true, false}}},
        {"a name with other flags",
         {text("id", "6 six"), ToolField{"body", "z", false, true}},
         {{u"id", u"6 six", true, true}, {u"body", u"z", false, true}}},
        {"one name three times",
         {keyword("id", "7"), text("tag", "a"), text("tag", "bb"), text("tag", "ccc")},
         {{u"id", u"7", true, false},
          {u"tag", u"a", true, true},
          {u"tag", u"bb", true, true},
          {u"tag", u"ccc", true, true}}},
        {"the first fields again", first, firstListed},
        {"no fields", {}, {}},
        {"the first fields once more", first, firstListed},
    };
    // Must stay outside the loop; a new builder for each case would start empty and test no reuse.
    DocumentBuilder builder;
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, listed(builder.build(c.fields)));
    }
}

TEST(DocumentBuilderTest, ManyNamesComeAndGo) {
    // More names than the builder keeps aside, then the first ones again.
    DocumentBuilder builder;
    // Each round uses 120 names besides "id": f0 to f59 and f0b to f59b. The second and third
    // rounds bring back names last used 60 documents earlier.
    for (int round = 0; round < 3; ++round) {
        for (int doc = 0; doc < 60; ++doc) {
            SCOPED_TRACE(std::to_string(round) + "/" + std::to_string(doc));
            const std::string name = "f" + std::to_string(doc);
            // Lengths run from 0 to 6 and start over, so document 7 has an empty value right after
            // the six units of document 6.
            const std::string value(size_t(doc % 7), 'v');
            const std::vector<ToolField> fields = {keyword("id", std::to_string(doc)),
                                                   text(name, value), text(name + "b", name)};
            // Widening byte by byte is correct here because the names and values are ASCII.
            const std::u16string name16(name.begin(), name.end());
            const std::vector<Listed> expected = {
                {u"id", std::u16string(fields[0].value.begin(), fields[0].value.end()), true,
                 false},
                {name16, std::u16string(value.size(), u'v'), true, true},
                {name16 + u"b", name16, true, true}};
            EXPECT_EQ(expected, listed(builder.build(fields)));
        }
    }
}

}  // namespace
}  // namespace tool
}  // namespace vornix
