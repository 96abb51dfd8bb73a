// JSON Lines input of the tool: which lines become documents, which are reported.
#include "JsonLinesReader.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vornix {
namespace tool {
namespace {

// Feeds JSON Lines text from memory to the reader and checks which lines become documents and
// which are reported. A helper drains the reader and gathers the documents, the line numbers
// passed to the callback and the reader's own count of skipped lines. Another turns a field list
// into a short string, so an expectation fits in one literal. The tests cover bad lines, value
// conversion, line ends, malformed UTF-8 and lines that cross read blocks.
struct Read {
    std::vector<std::vector<ToolField>> docs;
    std::vector<int64_t> skippedLines;
    int64_t skippedCount = 0;
};

Read readAll(const std::string& text, std::set<std::string> keywords = {"id"},
             bool storeText = true) {
    std::istringstream in(text);
    Read r;
    JsonLinesReader reader(in, std::move(keywords), storeText,
                           [&](int64_t line, const std::string& reason) {
                               // Runs for each skipped line in every test, so a line with
                               // malformed UTF-8 must give this wording too.
                               EXPECT_NE(reason.find("not a JSON object"), std::string::npos);
                               r.skippedLines.push_back(line);
                           });
    // One vector serves all next() calls; docs keeps a copy of it for each document.
    std::vector<ToolField> fields;
    while (reader.next(fields)) {
        r.docs.push_back(fields);
    }
    r.skippedCount = reader.skippedLines();
    return r;
}

// A stored and tokenized field reads "body=one/s/t ". Each field ends with a space, so expected
// strings end with one too.
std::string describe(const std::vector<ToolField>& fields) {
    std::string s;
    for (const auto& f : fields) {
        s += f.name + "=" + f.value + (f.stored ? "/s" : "") + (f.tokenized ? "/t" : "") + " ";
    }
    return s;
}

TEST(JsonLinesReaderTest, ReportsEachLineThatIsNoObjectWithItsNumberAndGoesOn) {
    Read r = readAll(
        "{\"id\": \"1\", \"body\": \"one\"}\n"
        "not json\n"
        "[1, 2]\n"
        "\n"
        "\"a string\"\n"
        "{\"id\": \"2\", \"body\": \"two\"\n"
        "{\"id\": \"3\", \"body\": \"three\"}");
    ASSERT_EQ(r.docs.size(), 2u);
    EXPECT_EQ(describe(r.docs[0]), "id=1/s body=one/s/t ");
    EXPECT_EQ(describe(r.docs[1]), "id=3/s body=three/s/t ");
    EXPECT_EQ(r.skippedLines, (std::vector<int64_t>{2, 3, 5, 6}));
    EXPECT_EQ(r.skippedCount, 4);
}

TEST(JsonLinesReaderTest, TurnsValuesIntoFields) {
    struct Case {
        const char* line;
        std::set<std::string> keywords;
        bool storeText;
        const char* fields;
    };
    // Strings become fields, and an array gives one field for each string in it, dropping the 3
    // and the null. The number 42 is kept under the keyword "id", while 7, true and the nested
    // object under other names vanish. A keyword stays stored when storeText is false, and loses
    // only the tokenized flag. An empty object still counts as a document. The escaped surrogate
    // pair becomes one four-byte character.
    const Case cases[] = {
        {"{\"id\": \"a\", \"title\": \"T\", \"body\": \"B\"}",
         {"id"},
         true,
         "id=a/s title=T/s/t body=B/s/t "},
        {"{\"id\": \"a\", \"body\": \"B\"}", {"id"}, false, "id=a/s body=B/t "},
        {"{\"id\": \"a\", \"body\": \"B\"}", {"body"}, true, "id=a/s/t body=B/s "},
        {"{\"tags\": [\"x\", 3, \"y\", null]}", {"id"}, true, "tags=x/s/t tags=y/s/t "},
        {"{\"id\": 42, \"n\": 7, \"ok\": true, \"o\": {\"x\": \"y\"}}", {"id"}, true, "id=42/s "},
        {"{}", {"id"}, true, ""},
        {"{\"body\": \"caf\\u00e9 \\ud83d\\ude00\"}",
         {"id"},
         true,
         "body=caf\xC3\xA9 \xF0\x9F\x98\x80/s/t "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Read r = readAll(std::string(c.line) + "\n", c.keywords, c.storeText);
        ASSERT_EQ(r.docs.size(), 1u);
        EXPECT_EQ(describe(r.docs[0]), c.fields);
    }
}

// If the mark were taken as part of the first line, that line would not parse and only one
// document would come back.
TEST(JsonLinesReaderTest, AcceptsCrLfAndAByteOrderMark) {
    Read r = readAll("\xEF\xBB\xBF{\"id\": \"1\"}\r\n{\"id\": \"2\"}\r\n");
    ASSERT_EQ(r.docs.size(), 2u);
    EXPECT_EQ(describe(r.docs[1]), "id=2/s ");
    EXPECT_TRUE(r.skippedLines.empty());
}

TEST(JsonLinesReaderTest, SkipsALineWithMalformedUtf8) {
    // C3 opens a two-byte sequence, but 28 is "(" and cannot continue it.
    Read r = readAll("{\"body\": \"bad \xC3\x28 byte\"}\n{\"body\": \"fine\"}\n");
    EXPECT_EQ(r.skippedLines, (std::vector<int64_t>{1}));
    ASSERT_EQ(r.docs.size(), 1u);
    EXPECT_EQ(describe(r.docs[0]), "body=fine/s/t ");
}

TEST(JsonLinesReaderTest, ReadsLinesAcrossBlocksAndLongerThanABlock) {
    // Lines of many sizes, one of 3 MB, so that lines cross the reader's 1 MiB blocks and
    // one outgrows a block; the last line has no line end.
    std::string text;
    std::vector<size_t> sizes;
    for (int i = 0; i < 3000; ++i) {
        // Body lengths run through 0 to 999 in steps of 7, wrapping at 1000, except for document
        // 1500 with 3145728 bytes.
        sizes.push_back(i == 1500 ? 3u << 20 : size_t(i * 7 % 1000));
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
        text += "{\"id\": \"" + std::to_string(i) + "\", \"body\": \"" +
                std::string(sizes[i], 'a') + "\"}";
        text += i == 2000 ? "\nbroken\n" : "\n";
    }
    // Removes the final line end, so the last document is closed by the end of the input.
    text.pop_back();
    Read r = readAll(text);
    EXPECT_EQ(r.skippedLines, (std::vector<int64_t>{2002}));
    // Asserted, not just expected, because the loop below indexes docs by the positions in sizes.
    ASSERT_EQ(r.docs.size(), sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_EQ(r.docs[i].size(), 2u);
        EXPECT_EQ(r.docs[i][0].value, std::to_string(i));
        EXPECT_EQ(r.docs[i][1].value.size(), sizes[i]) << i;
    }
}

}  // namespace
}  // namespace tool
}  // namespace vornix
