// The benchmark's query set: its file (one query a line, its class and its words,
// tab-separated) and the query text vornix's parser reads for each query.
#ifndef VORNIX_BENCH_PEERS_QUERYFILE_H
#define VORNIX_BENCH_PEERS_QUERYFILE_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace benchqueries {

struct Query {
    std::string kind;
    std::vector<std::string> words;
};

// The words as one quoted phrase, the form both vornix's parser and FTS5 read.
inline std::string phraseText(const std::vector<std::string>& words) {
    std::string text = "\"" + words[0];
    for (size_t i = 1; i < words.size(); ++i) {
        text += " " + words[i];
    }
    return text + "\"";
}

// The queries of the file at path; lines without a class or words are passed over.
inline std::vector<Query> readQueryFile(const std::string& path) {
    std::vector<Query> queries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Query q;
        std::getline(fields, q.kind, '\t');
        std::string w;
        while (std::getline(fields, w, '\t')) {
            q.words.push_back(w);
        }
        if (!q.kind.empty() && !q.words.empty()) {
            queries.push_back(q);
        }
    }
    return queries;
}

// The query text of q for vornix's parser. Words are quoted: the parser takes "and", "or"
// and "not" in any case as operators.
inline std::string vornixQueryText(const Query& q) {
    const std::vector<std::string>& w = q.words;
    auto quoted = [](const std::string& t) { return phraseText({t}); };
    if (q.kind == "and") {
        return "+" + quoted(w[0]) + " +" + quoted(w[1]);
    }
    if (q.kind == "or") {
        return quoted(w[0]) + " " + quoted(w[1]);
    }
    if (q.kind == "andnot") {
        return "+" + quoted(w[0]) + " -" + quoted(w[1]);
    }
    if (q.kind == "phrase2" || q.kind == "phrase3") {
        return phraseText(w);
    }
    if (q.kind == "prefix") {
        return w[0] + "*";
    }
    return quoted(w[0]);
}

}  // namespace benchqueries

#endif  // VORNIX_BENCH_PEERS_QUERYFILE_H
