// The floor an indexer can approach on the benchmark corpus: read the JSON Lines, split each
// text in one pass into lowercased letter-and-digit runs, and count every term in one
// open-addressing hash table (occurrences and document frequency). No index is written.
//
//   token-floor CORPUS.jsonl
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "JsonLines.h"

namespace {

// Term -> counts. Linear probing over a power-of-two table of 8-byte slots (hash and entry
// number), so a probe touches one cache line; entries and their texts live apart.
class TermTable {
  public:
    struct Entry {
        uint32_t offset;  // into text
        uint32_t length;
        int64_t lastDoc;
        int32_t docFreq;
        int64_t occurrences;
    };

    TermTable() : slots(1 << 16) {}

    void add(const char* term, uint32_t length, int64_t doc) {
        uint32_t h = 2166136261u;
        for (uint32_t i = 0; i < length; ++i) {
            h = (h ^ static_cast<unsigned char>(term[i])) * 16777619u;
        }
        h |= 1;  // 0 marks an empty slot
        size_t mask = slots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.hash == 0) {
                s.hash = h;
                s.entry = uint32_t(entries.size());
                entries.push_back(Entry{uint32_t(text.size()), length, doc, 1, 1});
                text.append(term, length);
                if (entries.size() * 2 > slots.size()) {
                    grow();
                }
                return;
            }
            if (s.hash == h) {
                Entry& e = entries[s.entry];
                if (e.length == length && std::memcmp(text.data() + e.offset, term, length) == 0) {
                    ++e.occurrences;
                    if (e.lastDoc != doc) {
                        e.lastDoc = doc;
                        ++e.docFreq;
                    }
                    return;
                }
            }
        }
    }

    size_t size() const { return entries.size(); }

  private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t entry = 0;
    };

    void grow() {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        size_t mask = slots.size() - 1;
        for (const Slot& s : old) {
            if (s.hash != 0) {
                size_t i = s.hash & mask;
                while (slots[i].hash != 0) {
                    i = (i + 1) & mask;
                }
                slots[i] = s;
            }
        }
    }

    std::vector<Slot> slots;
    std::vector<Entry> entries;
    std::string text;
};

inline bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: token-floor CORPUS.jsonl\n";
        return 1;
    }
    TermTable table;
    std::string lowered;
    int64_t count = 0;
    int64_t tokens = 0;
    int64_t skipped = peers::readJsonLines(argv[1], [&](const peers::Document& doc) {
        for (const auto& field : doc.fields) {
            lowered.assign(field.second);
            for (char& ch : lowered) {
                if (ch >= 'A' && ch <= 'Z') {
                    ch = char(ch + 32);
                }
            }
            const char* p = lowered.data();
            const char* end = p + lowered.size();
            while (p < end) {
                while (p < end && !isWordByte(static_cast<unsigned char>(*p))) {
                    ++p;
                }
                const char* start = p;
                while (p < end && isWordByte(static_cast<unsigned char>(*p))) {
                    ++p;
                }
                if (p > start) {
                    table.add(start, uint32_t(p - start), count);
                    ++tokens;
                }
            }
        }
        ++count;
    });
    std::cout << "indexed " << count << " documents, skipped " << skipped << " lines, " << tokens
              << " tokens, " << table.size() << " distinct terms\n";
    return 0;
}
