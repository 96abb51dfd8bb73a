// Reads JSON Lines documents.
#include "JsonLinesReader.h"

#include <algorithm>
#include <cstring>
#include <simdjson.h>
#include <utility>

namespace vornix {
namespace tool {

namespace {

namespace dom = simdjson::dom;

// Input is read in blocks of this size; a longer line grows the buffer.
constexpr size_t BlockBytes = 1 << 20;

// Names the type for a skip reason. Its caller has already ruled out objects, so default stands
// for the numeric types.
const char* kindName(dom::element_type type) {
    switch (type) {
        case dom::element_type::ARRAY:
            return "an array";
        case dom::element_type::STRING:
            return "a string";
        case dom::element_type::BOOL:
            return "a boolean";
        case dom::element_type::NULL_VALUE:
            return "null";
        default:
            return "a number";
    }
}

// Sets the field from the value's text, reusing the field's storage.
void setField(ToolField& field, std::string_view name, std::string_view value, bool keyword,
              bool storeText) {
    // The views point into the parser's memory or the `number` scratch, both overwritten later, so
    // the text has to be copied here.
    field.name.assign(name.data(), name.size());
    field.value.assign(value.data(), value.size());
    field.tokenized = !keyword;
    // A keyword field is stored even when storeText is false.
    field.stored = keyword || storeText;
}

}  // namespace

// Defined here so that the header needs no simdjson include.
struct JsonLinesReader::Parser {
    dom::parser parser;
};

// `in` is kept by reference, so the stream must outlive the reader.
JsonLinesReader::JsonLinesReader(std::istream& in_, std::set<std::string> keywords_,
                                 bool storeText_, SkipHandler onSkipped_)
    : in(in_),
      keywords(std::move(keywords_)),
      storeText(storeText_),
      onSkipped(std::move(onSkipped_)),
      parser(new Parser()),
      buffer(BlockBytes + simdjson::SIMDJSON_PADDING) {}

// Stands here because unique_ptr can delete Parser only where that type is complete.
JsonLinesReader::~JsonLinesReader() = default;

bool JsonLinesReader::nextLine() {
    for (;;) {
        const char* start = buffer.data() + consumed;
        const void* end = std::memchr(start, '\n', filled - consumed);
        // Once input has ended, leftover bytes form a last line without a line end. "ab\ncd" gives
        // lengths 2 and 2, moving `consumed` to 3 and then 5; "ab\n" gives no extra empty line.
        if (end != nullptr || (inputEnded && consumed < filled)) {
            const size_t length =
                end != nullptr ? size_t(static_cast<const char*>(end) - start) : filled - consumed;
            lineStart = consumed;
            lineLength = length;
            consumed += length + (end != nullptr ? 1 : 0);
            bytesRead_ += int64_t(length) + (end != nullptr ? 1 : 0);
            return true;
        }
        if (inputEnded) {
            return false;
        }
        // Keep the unfinished line, then read behind it; a line longer than the buffer
        // doubles it.
        const size_t kept = filled - consumed;
        // Moving the bytes overwrites earlier lines, so a line's position holds only until the
        // next call.
        std::memmove(buffer.data(), buffer.data() + consumed, kept);
        consumed = 0;
        filled = kept;
        // Grows when less than half a block is free: 600 KiB kept of 1024 leaves 424, below 512,
        // so the capacity becomes 2048 KiB. The padding is left out of the doubling and added
        // back, so `filled` never reaches into it.
        if (buffer.size() - simdjson::SIMDJSON_PADDING - filled < BlockBytes / 2) {
            buffer.resize((buffer.size() - simdjson::SIMDJSON_PADDING) * 2 +
                          simdjson::SIMDJSON_PADDING);
        }
        const size_t room = buffer.size() - simdjson::SIMDJSON_PADDING - filled;
        in.read(buffer.data() + filled, std::streamsize(room));
        const size_t got = size_t(in.gcount());
        filled += got;
        // Input that ends exactly at the buffer's edge fills the room; the following read then
        // gets 0 bytes and sets the flag.
        if (got < room) {
            inputEnded = true;
        }
    }
}

bool JsonLinesReader::next(std::vector<ToolField>& fields) {
    std::string reason;
    while (nextLine()) {
        // Blank and skipped lines count too, so reported numbers match the input.
        ++lineNumber_;
        // Drops a UTF-8 byte order mark before the blank test, so a first line holding nothing
        // else passes as blank. bytesRead_ already includes it.
        if (lineNumber_ == 1 && lineLength >= 3 &&
            std::memcmp(buffer.data() + lineStart, "\xEF\xBB\xBF", 3) == 0) {
            lineStart += 3;
            lineLength -= 3;
        }
        std::string_view text(buffer.data() + lineStart, lineLength);
        if (text.find_first_not_of(" \t\r") == std::string_view::npos) {
            continue;
        }
        if (parseLine(fields, reason)) {
            return true;
        }
        ++skippedLines_;
        if (onSkipped) {
            onSkipped(lineNumber_, reason);
        }
    }
    return false;
}

// Both failure returns come before `fields` is touched, so a rejected line leaves the previous
// document's fields in place.
bool JsonLinesReader::parseLine(std::vector<ToolField>& fields, std::string& reason) {
    // The parser reads up to SIMDJSON_PADDING bytes past the end of the line; what follows
    // the line in the buffer (the next lines, or the padding) is readable.
    dom::element root;
    // The false argument makes simdjson parse in place instead of copying to a padded buffer.
    // `root` and all views taken from it hold only until the next parse.
    simdjson::error_code error =
        parser->parser.parse(buffer.data() + lineStart, lineLength, false).get(root);
    if (error) {
        reason = std::string("not a JSON object: invalid JSON (") +
                 (error == simdjson::UTF8_ERROR ? "not valid UTF-8" : "malformed") + ")";
        return false;
    }
    dom::object object;
    if (root.get(object)) {
        reason = std::string("not a JSON object: ") + kindName(root.type());
        return false;
    }
    size_t count = 0;
    // Overwrites old slots first to reuse their strings, and appends only when they run out.
    auto add = [&](std::string_view name, std::string_view value, bool keyword) {
        if (count == fields.size()) {
            fields.emplace_back();
        }
        setField(fields[count++], name, value, keyword, storeText);
    };
    for (dom::key_value_pair entry : object) {
        const std::string_view name = entry.key;
        const dom::element value = entry.value;
        // The set is searched by std::string, so the name is copied into a reused scratch.
        keyName.assign(name.data(), name.size());
        const bool keyword = keywords.count(keyName) > 0;
        switch (value.type()) {
            case dom::element_type::STRING:
                add(name, std::string_view(value), keyword);
                break;
            case dom::element_type::ARRAY:
                for (dom::element item : dom::array(value)) {
                    // Each string becomes its own field of the same name; other items are left
                    // out, even under a keyword name.
                    if (item.type() == dom::element_type::STRING) {
                        add(name, std::string_view(item), keyword);
                    }
                }
                break;
            case dom::element_type::INT64:
            case dom::element_type::UINT64:
            case dom::element_type::DOUBLE:
                if (keyword) {
                    number.clear();
                    if (value.type() == dom::element_type::INT64) {
                        number = std::to_string(int64_t(value));
                    } else if (value.type() == dom::element_type::UINT64) {
                        number = std::to_string(uint64_t(value));
                    } else {
                        // Writes the parsed double anew, so 1.50 becomes "1.5".
                        number = simdjson::minify(value);
                    }
                    add(name, number, keyword);
                }
                break;
            default:
                break;
        }
    }
    // Removes leftovers of a longer previous document: after 5 fields, a line with 3 overwrites
    // slots 0 to 2 and drops the rest. An object without usable values still succeeds, with no
    // fields.
    fields.resize(count);
    return true;
}

}  // namespace tool
}  // namespace vornix
