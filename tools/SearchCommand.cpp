// The search command: chooses the fields and analyzers, asks the backend, prints the hits.
#include "SearchCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Commands.h"
#include "IndexBackend.h"
#include "SearchBackend.h"
#include "SearchJson.h"
#include "ShardToken.h"
#include "SideFile.h"

namespace vornix {
namespace tool {

namespace {

// Turns the options of a search command into a request, runs it on searchers opened for it and
// appends the answer to a string, as JSON or as plain text. runSearch() drives this: the open
// indexes and shards yield a record of the fields, the record shapes the request and its sort, and
// the same record later helps to name and title the hits. printPlain() lays out the plain form,
// with a summary line first, then remarks, then the hits.
std::string joinWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) {
            text += ' ';
        }
        text += word;
    }
    return text;
}

// The snippet of a hit on one line: its fragments marked, joined by an ellipsis.
std::string snippetLine(const SearchHit& hit) {
    std::string line;
    for (const SnippetFragment& fragment : hit.fragments) {
        if (!line.empty()) {
            line += " \u2026 ";
        }
        // One line: each run of blanks and line ends becomes one space.
        for (char c : fragment.marked) {
            const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
            if (!blank) {
                line += c;
            } else if (!line.empty() && line.back() != ' ') {
                // A blank is added only after a non-blank, so leading blanks vanish and "a \n b"
                // becomes "a b". After the ellipsis the line already ends in a space, so blanks
                // opening the next fragment are dropped too.
                line += ' ';
            }
        }
    }
    return line;
}

// The format must take exactly one double. Text beyond 63 characters is cut off.
std::string fixed(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Tells an empty result from a page past the end. With offset 10 and 10 hits of 57 it gives "hits
// 11-20 of 57"; with offset 60 it gives "no hits from 61 (57 in all)".
std::string pageLine(const SearchCommand& c, const SearchResult& result) {
    const std::string time = fixed("%.1f ms", result.millis);
    if (result.total == 0) {
        return "no hits, " + time + "\n";
    }
    if (result.hits.empty()) {
        return "no hits from " + std::to_string(c.offset + 1) + " (" +
               std::to_string(result.total) + " in all), " + time + "\n";
    }
    return "hits " + std::to_string(c.offset + 1) + "-" +
           std::to_string(c.offset + int64_t(result.hits.size())) + " of " +
           std::to_string(result.total) + ", " + time + "\n";
}

void printPlain(const SearchCommand& c, const SearchResult& result, const SideRecord& record,
                std::string& out) {
    out += pageLine(c, result);
    if (!result.missing.empty()) {
        out += "partial: no answer from shard";
        out += result.missing.size() > 1 ? "s " : " ";
        for (size_t i = 0; i < result.missing.size(); ++i) {
            out += (i == 0 ? "" : ", ") + result.missing[i];
        }
        out += "; their documents are not counted\n";
    }
    for (const std::string& note : result.notes) {
        out += "note: " + note + "\n";
    }
    if (worthSuggesting(result)) {
        out += "did you mean: " + result.suggestion + "\n";
    }
    // Ranks count on from the offset, so the first hit of a page at offset 10 is number 11.
    int64_t rank = c.offset;
    for (const SearchHit& hit : result.hits) {
        ++rank;
        std::string line =
            std::to_string(rank) + ". " + fixed("%.4f", hit.score) + "  " + hitId(hit, record);
        const std::string title = hitTitle(hit, record);
        if (!title.empty()) {
            line += "  " + title;
        }
        out += line + "\n";
        const std::string snippet = snippetLine(hit);
        if (!snippet.empty()) {
            out += "   " + snippet + "\n";
        }
        // Indents each line of the explanation. A last line without a line end is still printed,
        // and a closing line end adds no empty line.
        size_t start = 0;
        const std::string& text = hit.explanation;
        while (start < text.size()) {
            size_t stop = text.find('\n', start);
            if (stop == std::string::npos) {
                stop = text.size();
            }
            out += "    " + text.substr(start, stop - start) + "\n";
            start = stop + 1;
        }
    }
}

}  // namespace

// Text is appended to `out` only after the search has returned, so a failure in opening, in the
// options or in the search leaves `out` as it was. Such failures pass to the caller as exceptions.
void runSearch(const SearchCommand& c, std::string& out) {
    RemoteSettings settings;
    // The token and the certificate file are read only when there are shards to call, so a purely
    // local search does not depend on them.
    if (!c.remotes.empty()) {
        settings.deadlineMs = static_cast<int32_t>(c.deadlineMs);
        settings.partial = c.partial;
        settings.token = shardToken(c.tokenFile);
        if (!c.tlsCa.empty()) {
            settings.tlsRootCertificates = wholeFile(c.tlsCa);
        }
    }
    // The searchers are opened first: the shards tell how their fields were written, and
    // the query is parsed accordingly.
    const auto started = std::chrono::steady_clock::now();
    OpenIndexes open(c.indexes, c.remotes, settings);
    const SideRecord record = searchRecord(c.indexes, c.remotes, open.describeRemotes());
    SearchRequest request = recordRequest(c.indexes, record, c.fields, c.analyzer);
    request.remotes = c.remotes;
    request.remote = settings;
    request.query = joinWords(c.query);
    request.sort = parseSort(c.sort, record, "search");
    request.maxClauses = static_cast<int32_t>(c.maxClauses);
    request.offset = c.offset;
    request.limit = c.limit;
    request.explain = c.explain;
    request.snippets = !c.noSnippets;
    // A correction is always asked for; in the plain form worthSuggesting() then decides whether
    // it is shown.
    request.suggest = true;
    if (!c.json) {
        // One line a hit: two short fragments.
        request.maxFragments = 2;
        request.fragmentSize = 100;
    }
    if (!c.mark.empty()) {
        const size_t comma = c.mark.find(',');
        // Exactly one comma is accepted, since a second would leave the split unclear: "<b>,</b>"
        // gives "<b>" and "</b>", while "a,b,c" is refused. Either side may be empty.
        if (comma == std::string::npos || c.mark.find(',', comma + 1) != std::string::npos) {
            throw UsageError("search", "--mark: give OPEN,CLOSE, as in --mark '<b>,</b>'");
        }
        request.markOpen = c.mark.substr(0, comma);
        request.markClose = c.mark.substr(comma + 1);
    } else if (c.terminal && !c.json) {
        // Terminal escape codes for bold and reset. They are used only for plain output to a
        // terminal and only without --mark, so piped text and JSON do not receive them.
        request.markOpen = "\033[1m";
        request.markClose = "\033[0m";
    }
    SearchResult result = search(request, open);
    // Replaces the search's own time with the time since before the indexes were opened, so the
    // figure shown also covers opening them and asking the shards about their fields.
    result.millis =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    if (c.json) {
        out += resultJson(result, c.offset, c.explain, record).dump() + "\n";
    } else {
        printPlain(c, result, record, out);
    }
}

}  // namespace tool
}  // namespace vornix
