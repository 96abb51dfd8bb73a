// The search half of the tool's door into the library: a request in, ranked hits out.
#ifndef VORNIX_TOOLS_SEARCHBACKEND_H
#define VORNIX_TOOLS_SEARCHBACKEND_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vornix {
namespace tool {

struct SortKey {
    std::string field;
    bool descending = false;
};

// How the shard services of a search are reached.
struct RemoteSettings {
    // The time each call to a shard may take.
    int32_t deadlineMs = 2000;
    // Sent with every call (empty: none).
    std::string token;
    // TLS: the PEM certificates the shards' certificates must be signed by; empty: plain.
    std::string tlsRootCertificates;
    // Answer from the shards that answered, listing the others in SearchResult::missing;
    // else a shard that does not answer fails the search.
    bool partial = false;
};

struct SearchRequest {
    // The index folders, the first one given first; each must hold an index.
    std::vector<std::string> indexes;
    // Shard services ("HOST:PORT", as `vornix serve --grpc` prints it), searched after the
    // indexes as further indexes.
    std::vector<std::string> remotes;
    RemoteSettings remote;
    std::string query;
    // The fields a word without a field prefix is searched in; at least one.
    std::vector<std::string> fields;
    // One of analyzerNames(), for every field but the keyword fields.
    std::string analyzer;
    // Fields indexed as one term: a query word for them is one term, as written.
    std::vector<std::string> keywordFields;
    // Empty: by relevance.
    std::vector<SortKey> sort;
    int32_t maxClauses = 1024;
    int64_t offset = 0;
    int64_t limit = 10;
    bool explain = false;
    // Cut each hit's stored text into fragments with the query's words marked.
    bool snippets = false;
    // The texts around a marked word in SnippetFragment::marked.
    std::string markOpen = "[";
    std::string markClose = "]";
    // Look for a correction of the query's unknown words ("did you mean").
    bool suggest = false;
    // Fragments per hit and their size in characters.
    int32_t maxFragments = 3;
    int32_t fragmentSize = 160;
    // Milliseconds the request may take, checked after the search and between the hits of
    // the page; 0: no limit. Past it the search ends in SearchTimeLimit.
    int64_t timeLimitMs = 0;
};

// A request that went past its SearchRequest::timeLimitMs.
struct SearchTimeLimit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A marked place of a fragment: characters (code points) [start, end) of its text.
struct SnippetSpan {
    int64_t start = 0;
    int64_t end = 0;
};

struct SnippetFragment {
    std::string text;
    // The text with the request's markers around each span.
    std::string marked;
    std::vector<SnippetSpan> spans;
};

struct StoredField {
    std::string name;
    std::string value;
};

struct SearchHit {
    int32_t doc = 0;
    double score = 0;
    // In stored order; a name may repeat.
    std::vector<StoredField> fields;
    // With SearchRequest::explain: the score's derivation, one line per step.
    std::string explanation;
    // With SearchRequest::snippets: the searched field whose fragments hold the query's
    // words best (the title only when nothing else is stored), best fragment first; when no
    // stored field holds them, the start of the first stored one, without spans. Empty when
    // no searched field is stored.
    std::string snippetField;
    std::vector<SnippetFragment> fragments;
};

struct SearchResult {
    int64_t total = 0;
    // The hits ranked offset + 1 to offset + limit.
    std::vector<SearchHit> hits;
    // With SearchRequest::suggest: the query with its unknown words corrected (over the
    // first index), and the hits it finds; empty when no word was corrected.
    std::string suggestion;
    int64_t suggestionTotal = 0;
    // What the search did beyond the query's letter: a prefix, wildcard or range matching more
    // terms than the clause limit is matched with one score for all its documents, and
    // said here.
    std::vector<std::string> notes;
    // Time taken by the parse, the search and the page's documents.
    double millis = 0;
    // With RemoteSettings::partial: the shards that did not answer (their addresses), whose
    // documents are neither counted nor shown.
    std::vector<std::string> missing;
};

// Searchers open on a set of indexes, kept for many requests: the numbers of their
// documents run on from one index to the next, as in a search over them all. Opening
// throws "no index at PATH" (error 1) for a folder without an index, and the errors of
// opening an index. Used from one thread at a time; several may be open on one index.
class OpenIndexes {
  public:
    // With remotes, the shard services after the indexes (no call is made yet); throws
    // ErrorUnsupportedOperation (7) from a tool built without them.
    explicit OpenIndexes(const std::vector<std::string>& indexes,
                         const std::vector<std::string>& remotes = {},
                         const RemoteSettings& settings = RemoteSettings());
    OpenIndexes(const OpenIndexes&) = delete;
    OpenIndexes& operator=(const OpenIndexes&) = delete;
    // Closes the searchers; a failure of closing is dropped.
    ~OpenIndexes();

    const std::vector<std::string>& indexes() const;
    // Whether every index's latest commit is the one open: reads each index's catalogue.
    // A catalogue that cannot be read counts as a newer commit.
    bool current() const;
    // The commit versions open, one per index.
    std::vector<int64_t> versions() const;
    // Documents over all indexes, deleted ones excluded, and one past the largest number.
    int64_t numDocs() const;
    int64_t maxDoc() const;
    // Fills `out` with document `doc`'s stored fields in stored order; false when the
    // number is outside the indexes or the document is deleted.
    bool document(int64_t doc, std::vector<StoredField>& out) const;
    // Up to `limit` terms of `field` from `prefix` on that start with it, in term order,
    // each with its document frequency summed over the indexes.
    std::vector<std::pair<std::string, int64_t>> terms(const std::string& field,
                                                       const std::string& prefix,
                                                       int64_t limit) const;

    // What each shard service tells of its index (the record of its fields), one call per
    // shard, in order. A shard that does not answer fails with its error (naming it), or,
    // with RemoteSettings::partial, gives an empty text.
    std::vector<std::string> describeRemotes() const;

    struct State;
    State& state() const { return *opened; }

  private:
    std::unique_ptr<State> opened;
};

// Runs the request on searchers already open (request.indexes is not read); the time
// counts from the call. The failures of search(request) but the opening ones.
SearchResult search(const SearchRequest& request, const OpenIndexes& open);

// Runs the request. Every failure is a KavrelError from the library ("no index at PATH",
// error 1, for a folder without an index).
SearchResult search(const SearchRequest& request);

// The fields of the index in `path` whose terms look like words of a text: indexed, and
// holding more terms than documents, none of them with a space or a capital (an untokenized
// field holds one term per document, as written). For indexes without the tool's record.
std::vector<std::string> guessTextFields(const std::string& path);

}  // namespace tool
}  // namespace vornix

#endif  // VORNIX_TOOLS_SEARCHBACKEND_H
