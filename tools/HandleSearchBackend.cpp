// The search door of the tool: parsing, searching and the page of hits, on the search
// handles, with the core only where the handles offer nothing (explanations, stored-field
// order, term listing).
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HandleAnalyzers.h"
#include "SearchBackend.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/search/BooleanClause.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/ConstantScoreQuery.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/PrefixFilter.h"
#include "vornix/search/PrefixQuery.h"
#include "vornix/search/RangeFilter.h"
#include "vornix/search/RangeQuery.h"
#include "vornix/search/Searchable.h"
#include "vornix/search/WildcardFilter.h"
#include "vornix/search/WildcardQuery.h"
#include "vornix/util/StreamCloser.h"
#include "vornix/vornix.h"
#ifdef VORNIX_TOOL_REMOTE
#include "vornix/remote/HxRemoteSearchable.h"
#endif

namespace vornix {
namespace tool {

namespace {

// The text fields analysed as the request says, the keyword fields as one term.
std::unique_ptr<HxPerFieldAnalyzerWrapper> requestAnalyzer(const SearchRequest& r) {
    return fieldsAnalyzer(r.analyzer, r.keywordFields);
}

// No sort keys gives nullopt, which makes the search call its form without a sort. Otherwise names
// and reverse are filled in step, so position i of both describes the same key, in the order of
// the request.
std::optional<HxSort> requestSort(const SearchRequest& r) {
    if (r.sort.empty()) {
        return std::nullopt;
    }
    HxStringList names;
    std::vector<bool> reverse;
    for (const SortKey& key : r.sort) {
        names.push_back(hxFromUtf8(key.field));
        reverse.push_back(key.descending);
    }
    HxSort sort;
    sort.setSort(names, reverse);
    return sort;
}

// Walks the core document's linked list of fields, so a name that occurs twice gives two entries,
// in list order. Fields without a string value are skipped, as there is no text to show for them.
std::vector<StoredField> storedFields(const HxDocument& doc) {
    std::vector<StoredField> out;
    for (const auto* node = doc.coreDocument()->fieldList(); node != nullptr; node = node->next) {
        const document::Field* field = node->field;
        if (field->stringValue() == nullptr) {
            continue;
        }
        out.push_back(StoredField{hxToUtf8(fromTcharArray(field->name())),
                                  hxToUtf8(fromTcharArray(field->stringValue()))});
    }
    return out;
}

// Asks the core searcher under the handle, so doc must be numbered as that searcher numbers it:
// across the whole multi-searcher when there is one, not within a single index.
std::string explanationText(const HxSearchable& searcher, const HxQuery& query, int32_t doc) {
    search::Explanation explanation;
    searcher.coreSearchable()->explain(query.coreQuery(), doc, &explanation);
    return hxToUtf8(fromTcharArray(explanation.toText(), true));
}

// The searchers of a request's indexes, closed when it ends, and its shard services.
struct OpenSearchers {
    // Local searchers come first and remotes after them in the multi-searcher, so sub-searcher i
    // is searchers[i] when i is below searchers.size(), and remotes[i - searchers.size()]
    // otherwise. With 2 indexes and 3 shards, sub-searcher 3 is remotes[1]. Snippets and missing()
    // rely on this order.
    std::vector<HxIndexSearcher> searchers;
    // Runs in step with remoteAddresses: the same position in both is the same shard. A shard that
    // is left out goes into neither, so positions here can differ from those in the request.
    std::vector<std::unique_ptr<HxSearchable>> remotes;
    // The shards searched, and those left out for not answering (partial answers only).
    std::vector<std::string> remoteAddresses;
    std::vector<std::string> unreachable;
    // Holds raw pointers to the elements of searchers and remotes. It is declared after them and
    // is therefore destroyed before them.
    std::optional<HxMultiSearcher> multi;

    // Opens the local indexes first, then the shards, and joins them last. An index that does not
    // exist ends the whole request, even with partial answers: that setting concerns shards.
    OpenSearchers(const std::vector<std::string>& indexes, const std::vector<std::string>& shards,
                  const RemoteSettings& settings) {
        searchers.reserve(indexes.size());
        for (const std::string& index : indexes) {
            const HxString path = hxFromUtf8(index);
            // Tested before opening so that the error names the index as the request wrote it.
            if (!HxIndexReader::indexExists(path)) {
                const std::string message = "no index at " + index;
                throw KavrelError(ErrorIo, message.c_str());
            }
            searchers.emplace_back(path);
        }
        for (const std::string& address : shards) {
            std::unique_ptr<HxSearchable> remote = openRemote(address, settings);
            // The multi-searcher asks each shard for its size as it is made: with partial
            // answers a shard that does not answer is left out from the start.
            if (settings.partial && !reachable(*remote)) {
                unreachable.push_back(address);
                continue;
            }
            remotes.push_back(std::move(remote));
            remoteAddresses.push_back(address);
        }
        // A lone local index is searched directly, without the multi-searcher. As soon as a shard
        // was asked for there is a multi-searcher, even when no shard answered and there is no
        // local index: searcher() then has something to return instead of reaching for
        // searchers[0] in an empty vector.
        if (searchers.size() + remotes.size() > 1 || !shards.empty()) {
            // The addresses are taken after both vectors are complete. Adding to searchers later
            // could move its elements and leave the multi-searcher with dangling pointers.
            std::vector<HxSearchable*> all;
            for (HxIndexSearcher& searcher : searchers) {
                all.push_back(&searcher);
            }
            for (auto& remote : remotes) {
                all.push_back(remote.get());
            }
            multi.emplace(all);
            multi->setPartial(settings.partial);
        }
    }
    // Copying would leave the copy's multi-searcher pointing at the searchers of the original, and
    // both destructors would close.
    OpenSearchers(const OpenSearchers&) = delete;
    OpenSearchers& operator=(const OpenSearchers&) = delete;
    ~OpenSearchers() {
        for (HxIndexSearcher& searcher : searchers) {
            // The try is inside the loop, so a searcher that fails to close does not keep the next
            // ones open.
            try {
                searcher.close();
            } catch (...) {
                // A failure on its way out matters more than one of closing.
            }
        }
    }

    // A build without remote shards refuses here, so a request naming a shard fails with a clear
    // error instead of being answered from the local indexes alone.
    static std::unique_ptr<HxSearchable> openRemote(const std::string& address,
                                                    const RemoteSettings& settings) {
#ifdef VORNIX_TOOL_REMOTE
        HxRemoteOptions options;
        options.deadlineMillis = settings.deadlineMs;
        options.token = settings.token;
        options.tlsRootCertificates = settings.tlsRootCertificates;
        return std::make_unique<HxRemoteSearchable>(address, options);
#else
        (void)address;
        (void)settings;
        throw KavrelError(ErrorUnsupportedOperation,
                          "this vornix was built without remote shards (VORNIX_BUILD_REMOTE)");
#endif
    }

    // Whether the shard answers (its size); false for an ErrorIo.
    static bool reachable(const HxSearchable& remote) {
#ifdef VORNIX_TOOL_REMOTE
        // An ErrorIo is taken as no answer. Other errors go on to the caller, since leaving the
        // shard out would hide a problem that is not one of reaching it.
        try {
            static_cast<const HxRemoteSearchable&>(remote).maxDoc();
        } catch (const KavrelError& e) {
            if (e.number() != ErrorIo) {
                throw;
            }
            return false;
        }
#else
        (void)remote;
#endif
        return true;
    }

    // Needs at least one index or shard: without a multi-searcher the first local searcher is
    // used. The reference lives as long as this object.
    const HxSearcher& searcher() const {
        return multi ? static_cast<const HxSearcher&>(*multi) : searchers[0];
    }

    // The addresses of the shards left out from the start, then of those the last search
    // passed over.
    std::vector<std::string> missing(const std::vector<std::string>& shards) const {
        std::vector<std::string> out;
        for (const std::string& address : shards) {
            if (std::find(unreachable.begin(), unreachable.end(), address) != unreachable.end()) {
                out.push_back(address);
            }
        }
        if (multi) {
            // The multi-searcher reports sub-searcher positions, so the local searchers are
            // subtracted to reach a remote one. With 2 indexes, position 3 becomes remote 1. A
            // position below 2 would wrap round to a huge unsigned value, fail the range test and
            // be reported as its plain number.
            for (int32_t index : multi->missing()) {
                const size_t remote = size_t(index) - searchers.size();
                out.push_back(remote < remoteAddresses.size() ? remoteAddresses[remote]
                                                              : std::to_string(index));
            }
        }
        return out;
    }
};

// Code points in text[0, units), text being UTF-16.
int64_t codePoints(const HxString& text, size_t units) {
    // A character outside the basic plane takes two units, a high and a low surrogate, and the low
    // one is not counted. In a text of "a", one such character and "b", the first 3 units give 2
    // code points. A units value past the end stops at the end of the text.
    int64_t count = 0;
    for (size_t i = 0; i < units && i < text.size(); ++i) {
        if (text[i] < 0xDC00 || text[i] > 0xDFFF) {
            ++count;
        }
    }
    return count;
}

// The snippets of the hits: one highlighter per index, made on first use.
class Snippets {
  public:
    // Keeps references to its arguments, which must outlive it. The query has to be the one that
    // found the hits, so it is made after any rewriting of the query.
    Snippets(const SearchRequest& r_, const OpenSearchers& open_, const HxQuery& query_,
             const HxAnalyzer& analyzer_)
        : r(r_), open(open_), query(query_), analyzer(analyzer_) {
        // The title gives way to the other fields: title and body leave just body. When nothing
        // else was searched the second loop takes the fields as they are, so a search of the title
        // alone still has a snippet.
        for (const std::string& field : r.fields) {
            if (field != "title") {
                fields.push_back(hxFromUtf8(field));
            }
        }
        if (fields.empty()) {
            for (const std::string& field : r.fields) {
                fields.push_back(hxFromUtf8(field));
            }
        }
    }

    // Picks one field for the hit and copies its fragments into it. The hit's number is first
    // turned into a sub-searcher and a number within it, because highlighters and shards know
    // their own numbering. A hit for which no field offers anything is left as it came.
    void fill(SearchHit& hit) {
        int32_t index = 0;
        int32_t doc = hit.doc;
        if (open.multi) {
            index = open.multi->subSearcher(hit.doc);
            doc = open.multi->subDoc(hit.doc);
        }
        const std::vector<FieldSnippet> snippets = size_t(index) < open.searchers.size()
                                                       ? localSnippets(index, doc)
                                                       : remoteSnippets(index, doc);
        const FieldSnippet* best = nullptr;
        double bestScore = -1;
        bool matched = false;
        for (const FieldSnippet& snippet : snippets) {
            if (snippet.outcome == HxHighlighter::FieldNotStored) {
                continue;
            }
            const bool isMatch = snippet.outcome == HxHighlighter::Matched;
            const double score = isMatch ? snippet.fragments.front().score : 0;
            // The first stored field is taken even without a match, so there is some text to show.
            // The first match then replaces it whatever its score, and a later match has to score
            // strictly higher. With body unmatched, notes matched at 0.4 and summary matched at
            // 0.4, notes wins: ties go to the earlier field.
            if (best == nullptr || (isMatch && (!matched || score > bestScore))) {
                best = &snippet;
                bestScore = score;
                matched = matched || isMatch;
            }
        }
        if (best == nullptr) {
            return;
        }
        hit.snippetField = hxToUtf8(*best->field);
        for (size_t i = 0; i < best->fragments.size(); ++i) {
            const HxHighlightFragment& f = best->fragments[i];
            SnippetFragment fragment;
            fragment.text = hxToUtf8(f.text);
            fragment.marked = hxToUtf8(best->marked[i]);
            // Spans arrive in UTF-16 units and leave in code points, so a reader whose strings
            // count characters can use them directly. They refer to the unmarked text, not to the
            // marked one.
            for (const HxHighlightSpan& span : f.spans) {
                fragment.spans.push_back(SnippetSpan{codePoints(f.text, size_t(span.start)),
                                                     codePoints(f.text, size_t(span.end))});
            }
            hit.fragments.push_back(std::move(fragment));
        }
    }

  private:
    // What one field of a hit offers: its fragments, each also marked.
    struct FieldSnippet {
        // Points into the fields member of Snippets, which does not change once constructed.
        const HxString* field = nullptr;
        int32_t outcome = HxHighlighter::FieldNotStored;
        std::vector<HxHighlightFragment> fragments;
        std::vector<HxString> marked;
    };

    // Gives an entry for each field in the order of fields, including those not stored, which
    // fill() skips. Each fragment is marked by itself, so marked[i] belongs to fragments[i].
    std::vector<FieldSnippet> localSnippets(int32_t index, int32_t doc) {
        HxHighlighter& highlighter = highlighterOf(index);
        std::vector<FieldSnippet> out;
        for (const HxString& field : fields) {
            FieldSnippet snippet;
            snippet.field = &field;
            snippet.outcome = highlighter.fragments(doc, field, snippet.fragments);
            for (const HxHighlightFragment& f : snippet.fragments) {
                snippet.marked.push_back(highlighter.markedText({f}));
            }
            out.push_back(std::move(snippet));
        }
        return out;
    }

    // Cut on the shard, which holds the reader; none when the query cannot travel (a
    // constant-score form) or the shard cuts none.
    std::vector<FieldSnippet> remoteSnippets(int32_t index, int32_t doc) {
        std::vector<FieldSnippet> out;
#ifdef VORNIX_TOOL_REMOTE
        // The cast holds because openRemote is what fills remotes, and it makes this type in a
        // build with remote shards. The position is counted from the end of the local searchers.
        const auto& remote = static_cast<const HxRemoteSearchable&>(
            *open.remotes[size_t(index) - open.searchers.size()]);
        // The same sizes and markers that highlighterOf gives the local highlighters, HTML
        // escaping off included, so that hits from shards and from local indexes look alike on one
        // page.
        HxSnippetSettings settings;
        settings.fragmentSize = r.fragmentSize;
        settings.maxFragments = r.maxFragments;
        settings.markOpen = hxFromUtf8(r.markOpen);
        settings.markClose = hxFromUtf8(r.markClose);
        settings.escapeHtml = false;
        std::vector<HxRemoteSnippet> found;
        try {
            found = remote.highlight(query, doc, fields, settings);
        } catch (const KavrelError& e) {
            if (e.number() != ErrorUnsupportedOperation) {
                throw;
            }
            return out;
        }
        // Answers are matched to fields by position. The double bound copes with a shard that
        // returns more or fewer entries than it was asked for.
        for (size_t i = 0; i < found.size() && i < fields.size(); ++i) {
            FieldSnippet snippet;
            snippet.field = &fields[i];
            snippet.outcome = found[i].outcome;
            snippet.fragments = std::move(found[i].fragments);
            snippet.marked = std::move(found[i].marked);
            // A shard's answer is checked as far as it is used: matched with fragments.
            if (snippet.outcome == HxHighlighter::Matched && snippet.fragments.empty()) {
                snippet.outcome = HxHighlighter::NoMatch;
            }
            out.push_back(std::move(snippet));
        }
#else
        (void)index;
        (void)doc;
#endif
        return out;
    }

    // Index is a local searcher's position. The vector grows with empty slots up to it, so an
    // index without hits on the page costs no highlighter. The slot is looked up after growing,
    // since growing may move the elements.
    HxHighlighter& highlighterOf(int32_t index) {
        while (highlighters.size() <= size_t(index)) {
            highlighters.emplace_back();
        }
        auto& slot = highlighters[size_t(index)];
        if (!slot) {
            slot.emplace(query, open.searchers[size_t(index)].getReader(), analyzer);
            slot->setMarkers(hxFromUtf8(r.markOpen), hxFromUtf8(r.markClose));
            slot->setEscapeHtml(false);
            slot->setMaxFragments(r.maxFragments);
            slot->setFragmentSize(r.fragmentSize);
        }
        return *slot;
    }

    const SearchRequest& r;
    const OpenSearchers& open;
    const HxQuery& query;
    const HxAnalyzer& analyzer;
    HxStringList fields;
    std::vector<std::optional<HxHighlighter>> highlighters;
};

// A handle over a core query made here (one reference handed over).
class CoreQuery : public HxQuery {
  public:
    explicit CoreQuery(search::Query* core) : HxQuery(core) {}
};

// Whether resolving `q` over some reader passes the clause limit.
bool tooManyTerms(search::Query* q, const OpenSearchers& open) {
    for (const HxIndexSearcher& searcher : open.searchers) {
        try {
            search::Query* resolved = q->resolve(searcher.getReader().coreReader());
            // Resolving may give back the query itself, and releasing that would take away the
            // caller's reference.
            if (resolved != q) {
                releaseRef(resolved);
            }
        } catch (const KavrelError& e) {
            if (e.number() == ErrorTooManyClauses) {
                return true;
            }
            throw;
        }
    }
    return false;
}

// `q` (one reference, handed over) with every prefix and wildcard query whose expansion
// passes the clause limit replaced by a constant-score match of the same documents; notes
// each one replaced.
search::Query* withinClauseLimit(search::Query* q, const OpenSearchers& open,
                                 std::vector<std::string>& notes) {
    // Staying null means that q is kept: it is of another kind, or its terms fit within the limit.
    search::Filter* filter = nullptr;
    if (q->instanceOf(search::BooleanQuery::getClassName())) {
        auto* boolean = static_cast<search::BooleanQuery*>(q);
        for (int32_t i = 0; i < boolean->getClauseCount(); ++i) {
            search::BooleanClause* clause = boolean->getClause(i);
            // The recursive call uses up a reference. A clause that merely borrows its query
            // therefore takes one first and becomes an owner, so that it also releases whatever
            // comes back. Without this the lender's reference would be consumed.
            if (!clause->ownsQuery) {
                clause->query->addRef();
                clause->ownsQuery = true;
            }
            clause->query = withinClauseLimit(clause->query, open, notes);
        }
        return q;
    }
    if (q->instanceOf(search::PrefixQuery::getClassName())) {
        if (tooManyTerms(q, open)) {
            filter =
                new search::PrefixFilter(static_cast<search::PrefixQuery*>(q)->getPrefix(false));
        }
    } else if (q->instanceOf(search::WildcardQuery::getClassName())) {
        if (tooManyTerms(q, open)) {
            filter =
                new search::WildcardFilter(static_cast<search::WildcardQuery*>(q)->getTerm(false));
        }
    } else if (q->instanceOf(search::RangeQuery::getClassName())) {
        if (tooManyTerms(q, open)) {
            // A range without an upper term stays open at its end, passed as null. The query has
            // one inclusive flag, which the filter takes for both ends.
            auto* range = static_cast<search::RangeQuery*>(q);
            index::Term* lower = range->getLowerTerm(false);
            index::Term* upper = range->getUpperTerm(false);
            // An empty lower text is the start of the field.
            filter = new search::RangeFilter(lower->field(),
                                             lower->textLength() > 0 ? lower->text() : nullptr,
                                             upper != nullptr ? upper->text() : nullptr,
                                             range->isInclusive(), range->isInclusive());
        }
    }
    if (filter == nullptr) {
        return q;
    }
    // The constant-score query keeps the filter in use, and the reference that came from new is
    // given up here.
    auto* constant = new search::ConstantScoreQuery(filter);
    releaseRef(filter);
    // The boost is carried over so that the clause keeps its weight relative to its neighbours.
    // Both this and the note read q, so they come before its release.
    constant->setBoost(q->getBoost());
    const std::string note = hxToUtf8(fromTcharArray(q->toString(), true)) +
                             " matches more terms than the clause limit (" +
                             std::to_string(HxBooleanQuery::getMaxClauseCount()) +
                             "): its documents are matched with one score, not scored term by term";
    // The same pattern can occur in several clauses, for instance once per searched field; notes
    // that read the same are given once.
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) {
        notes.push_back(note);
    }
    releaseRef(q);
    return constant;
}

// The query parsed over the request's fields; null when it asks for nothing.
HxQuery* parseQuery(const SearchRequest& r, const HxString& text, const HxAnalyzer& analyzer) {
    HxStringList fields;
    for (const std::string& field : r.fields) {
        fields.push_back(hxFromUtf8(field));
    }
    return fields.size() == 1 ? HxQueryParser::parse(text, fields[0], analyzer)
                              : HxMultiFieldQueryParser::parse(text, fields, analyzer);
}

// The corrected query and its number of hits, when a word was corrected.
void suggest(const SearchRequest& r, const OpenSearchers& open, const HxAnalyzer& analyzer,
             SearchResult& result) {
    // Words are checked against the first local index alone, so the caller has to make sure there
    // is one. The number of hits given with the suggestion comes from searching everything that is
    // open.
    HxSuggester suggester(open.searchers[0].getReader(), analyzer);
    HxStringList fields;
    for (const std::string& field : r.fields) {
        fields.push_back(hxFromUtf8(field));
    }
    const HxString text = hxFromUtf8(r.query);
    const HxString corrected = suggester.suggestQuery(text, fields);
    // An unchanged text means nothing to suggest, and the result's suggestion is left untouched.
    if (corrected == text) {
        return;
    }
    std::unique_ptr<HxQuery> query(parseQuery(r, corrected, analyzer));
    if (query) {
        result.suggestion = hxToUtf8(corrected);
        result.suggestionTotal = open.searcher().search(*query).length();
    }
}

}  // namespace

std::unique_ptr<HxPerFieldAnalyzerWrapper> fieldsAnalyzer(
    const std::string& name, const std::vector<std::string>& keywordFields) {
    // The named analyzer serves the fields that have no entry of their own. Each release() hands
    // the analyzer over to the wrapper, so every keyword field needs one made for it.
    auto analyzer = std::make_unique<HxPerFieldAnalyzerWrapper>(makeAnalyzer(name).release());
    for (const std::string& field : keywordFields) {
        analyzer->addAnalyzer(hxFromUtf8(field), makeAnalyzer("keyword").release());
    }
    return analyzer;
}

struct OpenIndexes::State {
    State(const std::vector<std::string>& indexes, const std::vector<std::string>& remotes,
          const RemoteSettings& settings_)
        : paths(indexes), shards(remotes), settings(settings_), open(indexes, remotes, settings_) {}
    std::vector<std::string> paths;
    // The shards as requested, including those left out on opening: missing() and
    // describeRemotes() walk this list to answer in the order of the request.
    std::vector<std::string> shards;
    RemoteSettings settings;
    OpenSearchers open;
};

OpenIndexes::OpenIndexes(const std::vector<std::string>& indexes,
                         const std::vector<std::string>& remotes, const RemoteSettings& settings)
    : opened(std::make_unique<State>(indexes, remotes, settings)) {}

// In a build with remote shards, gives one entry per requested shard in order, so the caller can
// match them by position. A shard that was left out, or that stops answering while partial answers
// are allowed, gets an empty string. Otherwise its error is passed on.
std::vector<std::string> OpenIndexes::describeRemotes() const {
    std::vector<std::string> out;
#ifdef VORNIX_TOOL_REMOTE
    const OpenSearchers& open = opened->open;
    for (const std::string& address : opened->shards) {
        const auto found =
            std::find(open.remoteAddresses.begin(), open.remoteAddresses.end(), address);
        if (found == open.remoteAddresses.end()) {
            out.emplace_back();
            continue;
        }
        const HxSearchable& remote = *open.remotes[size_t(found - open.remoteAddresses.begin())];
        try {
            out.push_back(static_cast<const HxRemoteSearchable&>(remote).describe());
        } catch (const KavrelError& e) {
            if (!opened->settings.partial || e.number() != ErrorIo) {
                throw;
            }
            out.emplace_back();
        }
    }
#endif
    return out;
}

// Defined here, where State is complete, as deleting it through the unique_ptr requires.
OpenIndexes::~OpenIndexes() = default;

const std::vector<std::string>& OpenIndexes::indexes() const {
    return opened->paths;
}

// Tells whether the open local indexes still show the latest state. An index that cannot be asked
// counts as changed, which leads the caller to open anew rather than keep a doubtful reader.
// Shards are not asked.
bool OpenIndexes::current() const {
    for (const HxIndexSearcher& searcher : opened->open.searchers) {
        try {
            if (!searcher.getReader().isCurrent()) {
                return false;
            }
        } catch (const KavrelError&) {
            return false;
        }
    }
    return true;
}

std::vector<int64_t> OpenIndexes::versions() const {
    std::vector<int64_t> out;
    for (const HxIndexSearcher& searcher : opened->open.searchers) {
        out.push_back(searcher.getReader().getVersion());
    }
    return out;
}

int64_t OpenIndexes::numDocs() const {
    int64_t count = 0;
    for (const HxIndexSearcher& searcher : opened->open.searchers) {
        count += searcher.getReader().numDocs();
    }
    return count;
}

// Counts deleted documents too, unlike numDocs(), and so bounds the numbers that document()
// accepts.
int64_t OpenIndexes::maxDoc() const {
    int64_t count = 0;
    for (const HxIndexSearcher& searcher : opened->open.searchers) {
        count += searcher.maxDoc();
    }
    return count;
}

// Takes a number counted across the local indexes in order, as the multi-searcher counts them.
// With sizes 10 and 5, number 12 is document 2 of the second index and 15 is out of range. False
// covers negative, deleted and out-of-range numbers alike, and out is then left unchanged.
bool OpenIndexes::document(int64_t doc, std::vector<StoredField>& out) const {
    if (doc < 0) {
        return false;
    }
    for (const HxIndexSearcher& searcher : opened->open.searchers) {
        const int32_t size = searcher.maxDoc();
        if (doc < size) {
            HxIndexReader reader = searcher.getReader();
            // Fits, since doc was just found to lie between 0 and a 32-bit size.
            const auto n = static_cast<int32_t>(doc);
            if (reader.isDeleted(n)) {
                return false;
            }
            HxDocument document;
            reader.document(n, document);
            out = storedFields(document);
            return true;
        }
        doc -= size;
    }
    return false;
}

std::vector<std::pair<std::string, int64_t>> OpenIndexes::terms(const std::string& field,
                                                                const std::string& prefix,
                                                                int64_t limit) const {
    const std::u16string field16 = hxFromUtf8(field);
    const std::u16string prefix16 = hxFromUtf8(prefix);
    // Each index gives its first `limit` terms; the merged list keeps the first `limit`.
    std::map<std::u16string, int64_t> merged;
    for (const HxIndexSearcher& searcher : opened->open.searchers) {
        HxIndexReader reader = searcher.getReader();
        // The enumeration starts at the first term not before this one and is already standing on
        // it, hence a loop that reads before it calls next(). Terms are sorted by field and then
        // text, so the first one outside the field or the prefix ends the walk.
        HxTerm first(field16, prefix16);
        index::TermEnum* terms = reader.coreReader()->terms(first.coreTerm());
        vornix::StreamGuard<index::TermEnum> guard(terms);
        int64_t taken = 0;
        do {
            index::Term* t = terms->term(false);
            if (t == nullptr || field16 != t->field()) {
                break;
            }
            const std::u16string text(t->text());
            if (text.compare(0, prefix16.size(), prefix16) != 0) {
                break;
            }
            merged[text] += terms->docFreq();
            ++taken;
        } while (taken < limit && terms->next());
    }
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& [text, docFreq] : merged) {
        // The merged map can hold more than the limit when indexes differ in their terms. It is
        // also what makes a limit of 0 give an empty list, as the loop above reads a term before
        // testing.
        if (int64_t(out.size()) >= limit) {
            break;
        }
        out.emplace_back(hxToUtf8(text), docFreq);
    }
    return out;
}

SearchResult search(const SearchRequest& r) {
    const auto started = std::chrono::steady_clock::now();
    OpenIndexes open(r.indexes, r.remotes, r.remote);
    SearchResult result = search(r, open);
    // Replaces the time measured by the inner search with one that includes opening the indexes.
    result.millis =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    return result;
}

SearchResult search(const SearchRequest& r, const OpenIndexes& indexes) {
    const auto started = std::chrono::steady_clock::now();
    const std::optional<HxSort> sort = requestSort(r);
    std::unique_ptr<HxPerFieldAnalyzerWrapper> analyzer = requestAnalyzer(r);
    // Set only when it changes: requests of a service on several threads share the limit.
    if (HxBooleanQuery::getMaxClauseCount() != static_cast<uint32_t>(r.maxClauses)) {
        HxBooleanQuery::setMaxClauseCount(static_cast<uint32_t>(r.maxClauses));
    }
    // Called between steps, so a search already running is not interrupted: a slow one is noticed
    // at the first hit or before the suggestion. A limit of 0 or less means none.
    const auto checkTime = [&r, started]() {
        if (r.timeLimitMs > 0 &&
            std::chrono::steady_clock::now() - started > std::chrono::milliseconds(r.timeLimitMs)) {
            throw SearchTimeLimit("the request took longer than its time limit of " +
                                  std::to_string(r.timeLimitMs) + " ms");
        }
    };
    const OpenSearchers& open = indexes.state().open;
    const HxSearcher& searcher = open.searcher();

    HxStringList fields;
    for (const std::string& field : r.fields) {
        fields.push_back(hxFromUtf8(field));
    }
    const HxString text = hxFromUtf8(r.query);
    std::unique_ptr<HxQuery> query(fields.size() == 1
                                       ? HxQueryParser::parse(text, fields[0], *analyzer)
                                       : HxMultiFieldQueryParser::parse(text, fields, *analyzer));
    SearchResult result;
    // A text of stop words only asks for nothing: no hits.
    if (query) {
        std::optional<HxHits> found;
        try {
            found.emplace(sort ? searcher.search(*query, *sort) : searcher.search(*query));
        } catch (const KavrelError& e) {
            if (e.number() != ErrorTooManyClauses) {
                throw;
            }
            // A prefix or wildcard a user typed still answers, in its constant-score form.
            search::Query* rewritten =
                withinClauseLimit(query->coreQuery()->copy(), open, result.notes);
            // Replaces the query itself, not just the one searched, so that explanations and
            // snippets below use the form that found the hits. It also takes charge of the
            // rewritten query before the throw that may follow.
            query.reset(new CoreQuery(rewritten));
            // Nothing was replaced, so searching again would fail in the same way, for example
            // when the query itself has too many clauses. The original error goes on to the
            // caller.
            if (result.notes.empty()) {
                throw;
            }
            found.emplace(sort ? searcher.search(*query, *sort) : searcher.search(*query));
        }
        HxHits& hits = *found;
        result.total = hits.length();
        // Read right after the search it describes: suggest() may search again with the same
        // multi-searcher, which would change what the last search passed over.
        result.missing = open.missing(indexes.state().shards);
        // With 23 hits, offset 20 and limit 10 the end is 23, giving ranks 20 to 22. An offset
        // past the total gives an empty page, while the total still stands.
        const int64_t end = std::min<int64_t>(result.total, r.offset + r.limit);
        std::optional<Snippets> snippets;
        if (r.snippets) {
            snippets.emplace(r, open, *query, *analyzer);
        }
        for (int64_t rank = r.offset; rank < end; ++rank) {
            checkTime();
            const auto n = static_cast<int32_t>(rank);
            SearchHit hit;
            hit.doc = hits.id(n);
            hit.score = hits.score(n);
            hit.fields = storedFields(hits.document(n));
            if (r.explain) {
                hit.explanation = explanationText(searcher, *query, hit.doc);
            }
            if (snippets) {
                snippets->fill(hit);
            }
            result.hits.push_back(std::move(hit));
        }
    }
    // Corrections come from the terms of a local index (a shard's are not listed here).
    if (r.suggest && !open.searchers.empty()) {
        checkTime();
        suggest(r, open, *analyzer, result);
    }
    result.millis =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    return result;
}

// Guesses which fields hold running text, from the index alone. A field qualifies when its terms
// have neither spaces nor capitals A to Z, as lower-casing analysis leaves them, and when it has
// more postings than the index has documents. The names come back sorted.
std::vector<std::string> guessTextFields(const std::string& path) {
    HxIndexReader reader = HxIndexReader::open(hxFromUtf8(path));
    // Closes the reader on every way out, exceptions included. It is declared before the term
    // enumerations, which are therefore released first.
    struct Closer {
        HxIndexReader& reader;
        ~Closer() {
            try {
                reader.close();
            } catch (...) {
                // Nothing was changed; a failure here hides no other.
            }
        }
    } closer{reader};
    index::IndexReader* core = reader.coreReader();
    std::vector<std::u16string> indexed;
    core->fieldNames(index::IndexReader::IndexedFieldNames, indexed);
    std::sort(indexed.begin(), indexed.end());
    const int64_t maxDoc = core->maxDoc();
    std::vector<std::string> names;
    for (const std::u16string& field : indexed) {
        HxTerm first(field, HxString());
        index::TermEnum* terms = core->terms(first.coreTerm());
        vornix::StreamGuard<index::TermEnum> guard(terms);
        // Sums the document frequencies of the field's terms. A field with one term per document
        // cannot pass maxDoc: 100 documents with an identifier each give at most 100, while titles
        // of three different words give 300.
        int64_t postings = 0;
        bool words = true;
        do {
            index::Term* t = terms->term(false);
            if (t == nullptr || field != t->field()) {
                break;
            }
            for (const TCHAR* c = t->text(); *c != 0; ++c) {
                if (*c == u' ' || (*c >= u'A' && *c <= u'Z')) {
                    words = false;
                }
            }
            postings += terms->docFreq();
        } while (words && postings <= maxDoc && terms->next());
        if (words && postings > maxDoc) {
            names.push_back(hxToUtf8(field));
        }
    }
    return names;
}

}  // namespace tool
}  // namespace vornix
