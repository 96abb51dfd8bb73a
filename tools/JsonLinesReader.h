// Reads JSON Lines documents: one JSON object a line, each string value a field.
#ifndef VORNIX_TOOLS_JSONLINESREADER_H
#define VORNIX_TOOLS_JSONLINESREADER_H

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "IndexBackend.h"

namespace vornix {
namespace tool {

// Turns the lines of a stream into documents, reading the stream in large blocks and each
// line in place. Each string value of an object, and each
// string of an array value, becomes a field of that name: stored and tokenized, or stored
// and untokenized for the keyword names (a number given for a keyword name counts as its
// text). With storeText false only the keyword fields are stored. Other values are left
// out. A line that is not a JSON object (or not valid UTF-8) is handed to onSkipped with
// its number and a reason, and reading goes on; blank lines are passed over silently.
class JsonLinesReader {
  public:
    // The JSON parser and its reusable buffers.
    struct Parser;

    using SkipHandler = std::function<void(int64_t lineNumber, const std::string& reason)>;

    JsonLinesReader(std::istream& in, std::set<std::string> keywords, bool storeText,
                    SkipHandler onSkipped);
    ~JsonLinesReader();
    JsonLinesReader(const JsonLinesReader&) = delete;
    JsonLinesReader& operator=(const JsonLinesReader&) = delete;

    // Fills `fields` with the next document; false at the end of the stream.
    bool next(std::vector<ToolField>& fields);

    int64_t lineNumber() const { return lineNumber_; }
    int64_t skippedLines() const { return skippedLines_; }
    // Bytes consumed so far, line ends included.
    int64_t bytesRead() const { return bytesRead_; }

  private:
    // The next line into [lineStart, lineStart + lineLength) of `buffer`; false at the end.
    bool nextLine();
    // Fills `fields` from one line; false (with a reason) when it is not a JSON object.
    bool parseLine(std::vector<ToolField>& fields, std::string& reason);

    std::istream& in;
    std::set<std::string> keywords;
    bool storeText;
    SkipHandler onSkipped;
    std::unique_ptr<Parser> parser;
    // Input read ahead, in blocks; the bytes past `filled` are padding the parser may read.
    std::vector<char> buffer;
    size_t filled = 0;
    size_t consumed = 0;
    bool inputEnded = false;
    size_t lineStart = 0;
    size_t lineLength = 0;
    // Scratch texts reused from line to line.
    std::string keyName;
    std::string number;
    int64_t lineNumber_ = 0;
    int64_t skippedLines_ = 0;
    int64_t bytesRead_ = 0;
};

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_JSONLINESREADER_H
