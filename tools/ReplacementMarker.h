// The record a replacing run keeps beside the index, "vornix-tool.replacing", so that the
// next run can finish the replacement a killed run left half done; the index ignores it.
#ifndef VORNIX_TOOLS_REPLACEMENTMARKER_H
#define VORNIX_TOOLS_REPLACEMENTMARKER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornix {
namespace tool {

// A replacing run commits its new documents first and deletes the older copies of their
// keys once they are all in, so that a failure in between leaves both copies, never
// neither. The marker tells the next run which keys those are and where the new copies
// begin, one line each, in this order:
//   field F            the key field
//   live-before N      the live documents of the index before the run added any
//   key K              a key of the run, written before its document can be committed
//   first-new D        (once known) the number of the run's first document
// Keys escape "\" as "\\" and a line end as "\n". A line cut short by a kill has no line
// end and is passed over. A marker of an older tool holds the key field alone.
//
// Used from one thread; the file is written with write(2) (no stdio buffer), so a killed
// process leaves every line it wrote.
class ReplacementMarker {
  public:
    static constexpr const char* FileName = "vornix-tool.replacing";

    // What a run that did not finish recorded.
    struct Record {
        std::string field;
        // -1 when not recorded (a marker of an older tool).
        int64_t liveBefore = -1;
        int64_t firstNew = -1;
        std::vector<std::string> keys;
    };

    // The marker in the index folder `index`, if there is one with a key field.
    static std::optional<Record> read(const std::string& index);

    // Starts the marker of a new run (replacing any), with its first two lines written.
    // Throws std::runtime_error naming the file and the reason when it cannot be written.
    ReplacementMarker(const std::string& index, const std::string& field, int64_t liveBefore);
    ~ReplacementMarker();
    ReplacementMarker(const ReplacementMarker&) = delete;
    ReplacementMarker& operator=(const ReplacementMarker&) = delete;

    // Notes a key; it reaches the file at the next flush().
    void add(const std::string& key);
    // Writes the keys noted so far. Call before the documents holding them can be
    // committed. Throws std::runtime_error when the file cannot be written.
    void flush();
    // Records the number of the run's first document (flushing the keys first).
    void setFirstNew(int64_t document);
    // Removes the marker: the replacement is finished.
    void remove();

    // Appends the first-new line to the marker an unfinished run left in `index`: the
    // repair of a killed run records where its new copies begin before it deletes any, so
    // that a repair killed in turn is finished alike. Throws std::runtime_error as flush().
    static void appendFirstNew(const std::string& index, int64_t document);
    // Removes the marker in `index`, if any.
    static void removeFrom(const std::string& index);

  private:
    void write(const std::string& text);

    std::string path;
    int fd = -1;
    std::string pending;
};

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_REPLACEMENTMARKER_H
