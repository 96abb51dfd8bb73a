// The reader handle over a string.
#include "vornix/handles/HxStringReader.h"

#include "vornix/util/Reader.h"

namespace {

// A core string reader that owns the text it reads in place.
class OwnedTextReader : public vornix::util::StringReader {
  public:
    OwnedTextReader(TCHAR* text_, int32_t length)
        : vornix::util::StringReader(text_, length, false), text(text_) {}
    ~OwnedTextReader() override {
        // The stream reads `text` in place: it goes first.
        delete stream;
        stream = nullptr;
        delete[] text;
    }

  private:
    TCHAR* text;
};

}  // namespace

HxStringReader::HxStringReader(const HxString& text) : HxStringReader(text, -1, true) {}

HxStringReader::HxStringReader(const HxString& text, int32_t length)
    : HxStringReader(text, length, true) {}

HxStringReader::HxStringReader(const HxString& text, int32_t length, bool copy) {
    if (length < 0 || static_cast<size_t>(length) > text.size()) {
        length = static_cast<int32_t>(text.size());
    }
    TCHAR* units = toTcharArray(text);
    if (copy) {
        priv->core = new vornix::util::StringReader(units, length, true);
        delete[] units;
    } else {
        // Read in place: the text lives as long as the core reader, whichever handle goes
        // first.
        try {
            priv->core = new OwnedTextReader(units, length);
        } catch (...) {
            delete[] units;
            throw;
        }
    }
}
