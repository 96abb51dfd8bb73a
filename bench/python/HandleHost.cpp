// The C++ side of the Python module's benchmark: indexes corpus documents and runs query
// texts through the handle classes, timing only what the module's calls also do (text
// conversion, documents, the engine), so the difference is the module's overhead.
//   handle-host index CORPUS.jsonl LIMIT INDEX
//   handle-host search INDEX QUERIES.txt
// Prints one line: the seconds taken and a count to check against the module's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <vornix/vornix.h>

#include "../peers/JsonLines.h"

namespace {

constexpr int SearchPasses = 5;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int index(const std::string& corpus, int64_t limit, const std::string& folder) {
    std::vector<peers::Document> docs;
    peers::readJsonLines(corpus, [&](const peers::Document& doc) {
        if (static_cast<int64_t>(docs.size()) < limit) {
            docs.push_back(doc);
        }
    });
    auto start = std::chrono::steady_clock::now();
    HxStandardAnalyzer analyzer;
    HxIndexWriter writer(hxFromUtf8(folder), analyzer, true);
    writer.setRAMBufferSizeMB(64);
    for (const peers::Document& doc : docs) {
        HxDocument document;
        // Added in reverse, so the stored order is the file's (the document puts each
        // added field first), as the module does.
        for (auto field = doc.fields.rbegin(); field != doc.fields.rend(); ++field) {
            document.add(new HxField(hxFromUtf8(field->first), hxFromUtf8(field->second),
                                     HxField::StoreYes | HxField::IndexTokenized));
        }
        document.add(
            new HxField(u"id", hxFromUtf8(doc.id), HxField::StoreYes | HxField::IndexUntokenized));
        writer.addDocument(document, analyzer);
    }
    writer.close();
    std::printf("%.6f %zu\n", secondsSince(start), docs.size());
    return 0;
}

int search(const std::string& folder, const std::string& queryFile) {
    std::vector<std::string> queries;
    std::ifstream in(queryFile);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            queries.push_back(line);
        }
    }
    HxStandardAnalyzer analyzer;
    HxIndexSearcher searcher(hxFromUtf8(folder));
    HxStringList fields{u"title", u"body"};
    // The best of several passes over the query set, so one noisy pass does not count.
    double seconds = 0;
    int64_t total = 0;
    size_t bytes = 0;
    for (int pass = 0; pass < SearchPasses; ++pass) {
        auto start = std::chrono::steady_clock::now();
        total = 0;
        for (const std::string& text : queries) {
            std::unique_ptr<HxQuery> query(
                HxMultiFieldQueryParser::parse(hxFromUtf8(text), fields, analyzer));
            if (!query) {
                continue;  // only stop words: no query, no hits (as the module answers)
            }
            HxHits hits = searcher.search(*query);
            total += hits.length();
            // The module returns each hit's stored fields as UTF-8 texts.
            for (int32_t n = 0; n < hits.length() && n < 10; ++n) {
                HxDocument doc = hits.document(n);
                for (const HxString& name :
                     {HxString(u"id"), HxString(u"title"), HxString(u"body")}) {
                    bytes += hxToUtf8(doc.get(name)).size();
                }
            }
        }
        double passSeconds = secondsSince(start);
        seconds = pass == 0 ? passSeconds : std::min(seconds, passSeconds);
    }
    searcher.close();
    std::printf("%.6f %lld %d\n", seconds, static_cast<long long>(total), bytes > 0 ? 1 : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "index" && argc == 5) {
            return index(argv[2], std::stoll(argv[3]), argv[4]);
        }
        if (mode == "search" && argc == 4) {
            return search(argv[2], argv[3]);
        }
        std::fprintf(stderr,
                     "usage: handle-host index CORPUS LIMIT INDEX | search INDEX QUERIES\n");
        return 1;
    } catch (const KavrelError& e) {
        std::fprintf(stderr, "error %d: %s\n", e.number(), e.what());
        return 2;
    }
}
