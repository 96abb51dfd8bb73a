// The search benchmark: vornix, Xapian and SQLite FTS5 answer the same queries over the same
// corpus (indexed with the letters-only analysis of LetterTokens.h), each giving an exact
// hit count and its top 10.
//
//   peer-search queries VORNIX_INDEX CORPUS.jsonl SEED PER_CLASS > QUERIES.tsv
//   peer-search run --queries FILE [--vornix DIR] [--xapian DIR] [--fts5 FILE]
//                   [--repeats N] [--buffered] [--dump FILE]
//
// queries draws PER_CLASS queries of each class from the index's terms and from the text of
// documents picked with SEED: single terms by document frequency (rare, medium, common),
// two words of one document joined by AND, OR and AND NOT, phrases of two and three
// consecutive words, and prefixes of two to five hundred terms. Every query searches the
// title and the body.
//
// run warms every engine with one pass over the queries, then times each query N times per
// engine, the engines interleaved query by query in a shuffled order. A hit count that
// differs between engines stops the run with status 3. It prints, per class, the median
// over the queries of each query's median time, and the ratios to Xapian as the median of
// the per-repeat ratios with their range; the total is the sum over all queries.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <vector>
#include <xapian.h>

#include "JsonLines.h"
#include "LetterTokens.h"
#include "QueryFile.h"
#include "vornix/index/IndexReader.h"
#include "vornix/index/Term.h"
#include "vornix/index/TermEnum.h"
#include "vornix/queryparser/MultiFieldQueryParser.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/Query.h"
#include "vornix/search/TopDocs.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/util/KavrelError.h"

namespace {

// The kinds a query can have, in the order the report prints them. A query of another kind is
// still run and compared, but appears in neither a class row nor the total.
const char* const Classes[] = {"rare",   "medium",  "common",  "and",   "or",
                               "andnot", "phrase2", "phrase3", "prefix"};

using benchqueries::phraseText;
using benchqueries::Query;

// Accepts words of two or more letters from a to z, so "a" and "naïve" are both refused.
bool plainWord(const std::string& w) {
    return w.size() >= 2 &&
           std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// ---- the query set ----

int makeQueries(const char* indexPath, const char* corpus, uint64_t seed, int perClass) {
    std::mt19937_64 random(seed);
    std::map<std::string, int32_t> bodyFreq;
    std::map<std::string, std::set<std::string>> prefixTerms;  // not used beyond counting
    std::vector<std::string> allTerms;                         // title and body, sorted
    int32_t maxDoc = 0;
    {
        vornix::index::IndexReader* reader =
            vornix::index::IndexReader::open(hxFromUtf8(indexPath));
        maxDoc = reader->maxDoc();
        vornix::index::TermEnum* terms = reader->terms();
        while (terms->next()) {
            vornix::index::Term* t = terms->term(false);
            const std::u16string field = t->field();
            if (field != u"body" && field != u"title") {
                continue;
            }
            const std::string text = hxToUtf8(t->text());
            if (!plainWord(text)) {
                continue;
            }
            // A word found in both title and body is added twice here; the duplicates are removed
            // after the sort.
            allTerms.push_back(text);
            // The frequency classes rest on the body alone. The searches cover the title too, so a
            // query can have more hits than the frequency it was drawn by.
            if (field == u"body") {
                bodyFreq[text] = terms->docFreq();
            }
        }
        terms->close();
        vornix::releaseRef(terms);
        reader->close();
        vornix::releaseRef(reader);
    }
    // The prefix step below does a binary search in this list and counts neighbours, so it must be
    // sorted and hold each word once; otherwise a word in both fields would count as two terms.
    std::sort(allTerms.begin(), allTerms.end());
    allTerms.erase(std::unique(allTerms.begin(), allTerms.end()), allTerms.end());

    // Both bounds are inclusive. The words come out in the map's sorted order, so the same index
    // gives the same list to draw from.
    auto byFreq = [&](int32_t low, int32_t high) {
        std::vector<std::string> pick;
        for (const auto& [t, f] : bodyFreq) {
            if (f >= low && f <= high) {
                pick.push_back(t);
            }
        }
        return pick;
    };
    // The list must not be empty, since size() - 1 would wrap around. The word is returned as a
    // copy.
    auto draw = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(random)];
    };
    std::vector<Query> out;
    const std::vector<std::string> rare = byFreq(2, 10);
    const std::vector<std::string> medium = byFreq(200, 2000);
    // Common means at least a twentieth of the documents: 5000 of 100000. The other two ranges are
    // fixed, so in a small index common can overlap medium, from 1000 up when there are 20000
    // documents.
    std::vector<std::string> common = byFreq(maxDoc / 20, maxDoc);
    if (rare.empty() || medium.empty() || common.empty()) {
        std::cerr << "too few terms for the frequency classes\n";
        return 2;
    }
    // Words are drawn with replacement, so a class with few words can repeat a query.
    for (int i = 0; i < perClass; ++i) {
        out.push_back({"rare", {draw(rare)}});
        out.push_back({"medium", {draw(medium)}});
        out.push_back({"common", {draw(common)}});
    }

    // Documents to draw word pairs and phrases from, picked by number.
    std::set<int64_t> wanted;
    // The set ignores a number drawn twice, so the loop runs until enough distinct ones are found:
    // 2000 for 50 queries per class. The cap at maxDoc lets it end on a small index, where there
    // are no more numbers to find.
    while (int64_t(wanted.size()) < std::min<int64_t>(maxDoc, 40 * perClass)) {
        wanted.insert(std::uniform_int_distribution<int64_t>(0, maxDoc - 1)(random));
    }
    std::vector<std::vector<std::string>> docs;
    int64_t number = 0;
    peers::readJsonLines(corpus, [&](const peers::Document& doc) {
        // The number goes up for unwanted documents too, so it is the position among the documents
        // read, from 0, with skipped lines not counted.
        if (wanted.count(number++) == 0) {
            return;
        }
        std::vector<std::string> tokens;
        for (const auto& [name, text] : doc.fields) {
            if (name == "body") {
                peers::letterTokens(text, tokens);
            }
        }
        // Eight tokens leave room for the longest phrase, so the subtraction that bounds a
        // phrase's start can't go below zero.
        if (tokens.size() >= 8) {
            docs.push_back(std::move(tokens));
        }
    });
    // The documents were collected in corpus order. Shuffling keeps the first classes from drawing
    // on the start of the corpus alone.
    std::shuffle(docs.begin(), docs.end(), random);
    if (docs.empty()) {
        std::cerr << "no documents with text\n";
        return 2;
    }
    size_t next = 0;
    // Goes round the shuffled documents and starts over at the end. The position is shared by the
    // pair and phrase classes, so each goes on where the one before stopped. The spelled-out
    // return type avoids copying the tokens.
    auto nextDoc = [&]() -> const std::vector<std::string>& { return docs[next++ % docs.size()]; };
    // Tries up to 50 random tokens and returns an empty string if none is frequent enough. A word
    // that occurs often in the document is more likely to be drawn. Since bodyFreq holds plain
    // words only, a hit there needs no further check of its letters.
    auto pickWord = [&](const std::vector<std::string>& tokens, int32_t minFreq) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const std::string& w = draw(tokens);
            auto f = bodyFreq.find(w);
            if (f != bodyFreq.end() && f->second >= minFreq) {
                return w;
            }
        }
        return std::string();
    };
    for (const char* kind : {"and", "or", "andnot"}) {
        // The counter moves only when a pair is accepted; otherwise the next document is tried.
        // Equal words are refused because AND and OR would shrink to a single term and AND NOT
        // would match nothing.
        for (int i = 0; i < perClass;) {
            const std::vector<std::string>& tokens = nextDoc();
            const std::string a = pickWord(tokens, 20);
            const std::string b = pickWord(tokens, 20);
            if (!a.empty() && !b.empty() && a != b) {
                out.push_back({kind, {a, b}});
                ++i;
            }
        }
    }
    for (size_t length : {size_t(2), size_t(3)}) {
        for (int i = 0; i < perClass;) {
            const std::vector<std::string>& tokens = nextDoc();
            // The last start still leaves a whole phrase: with 8 tokens and length 3 it runs from
            // 0 to 5, and 5 takes tokens 5, 6 and 7.
            const size_t start =
                std::uniform_int_distribution<size_t>(0, tokens.size() - length)(random);
            std::vector<std::string> words(tokens.begin() + long(start),
                                           tokens.begin() + long(start + length));
            // One unsuitable word rejects the whole phrase. Leaving just that word out would join
            // words that aren't neighbours in the text.
            if (std::all_of(words.begin(), words.end(), plainWord)) {
                out.push_back({length == 2 ? "phrase2" : "phrase3", words});
                ++i;
            }
        }
    }
    const std::vector<std::string> stems = byFreq(20, maxDoc);
    for (int i = 0; i < perClass;) {
        const std::string& w = draw(stems);
        const size_t length = std::uniform_int_distribution<size_t>(3, 5)(random);
        // The word must be longer than the prefix, so the prefix is always a real cut: "tree" can
        // give "tre" but not "tree".
        if (w.size() <= length) {
            continue;
        }
        const std::string p = w.substr(0, length);
        // In the sorted list the words that share a prefix stand side by side, starting at the
        // lower bound, so the length of that run is the number of terms.
        auto from = std::lower_bound(allTerms.begin(), allTerms.end(), p);
        auto to = from;
        while (to != allTerms.end() && to->compare(0, p.size(), p) == 0) {
            ++to;
        }
        // The limits count distinct plain words over both fields. A word in title and body counts
        // once here, though an engine that expands each field apart meets it twice.
        if (to - from >= 2 && to - from <= 500) {
            out.push_back({"prefix", {p}});
            ++i;
        }
    }
    for (const Query& q : out) {
        std::cout << q.kind;
        for (const std::string& w : q.words) {
            std::cout << '\t' << w;
        }
        std::cout << '\n';
    }
    return 0;
}

// ---- the engines ----

struct Result {
    // Matches in the whole index, not just the top ones; -1 marks a count the engine could not
    // give exactly.
    int64_t count = 0;
    std::vector<int64_t> top;  // document numbers from 0, best first
};

// What the timing loop needs of an engine. search builds the engine's own form of the query, runs
// it and copies the result out, so all of that is inside the measured time. To be comparable, an
// engine must match a word in title or body and number documents from 0 in corpus order.
class Engine {
  public:
    virtual ~Engine() = default;
    virtual const char* name() const = 0;
    virtual Result search(const Query& q) = 0;
};

class VornixEngine : public Engine {
  public:
    VornixEngine(const std::string& path, bool buffered) {
        // Allows 1048576 clauses. This and the read mode below are set on the classes, not on this
        // searcher, so they come before the searcher and parser are made.
        vornix::search::BooleanQuery::setMaxClauseCount(1u << 20);
        if (buffered) {
            vornix::store::FSDirectory::setDefaultReadMode(
                vornix::store::FSDirectory::ReadMode::Buffered);
        }
        searcher = std::make_unique<vornix::search::IndexSearcher>(hxFromUtf8(path));
        // The parser is given the addresses of fields and analyzer. Both are declared before it,
        // so they are built earlier and destroyed later than the parser.
        parser = std::make_unique<vornix::queryParser::MultiFieldQueryParser>(fields, &analyzer);
    }
    ~VornixEngine() override { searcher->close(); }
    const char* name() const override { return "vornix"; }
    // Goes through the query parser, so parsing is part of the measured time. The hits are copied
    // into the result before top and query are released.
    Result search(const Query& q) override {
        const std::string text = benchqueries::vornixQueryText(q);
        const std::u16string wide = hxFromUtf8(text);
        vornix::search::Query* query = parser->parse(wide.c_str());
        // Without a query there is no count to compare, so the run ends here rather than report
        // zero hits.
        if (query == nullptr) {
            std::cerr << "vornix parses '" << text << "' to no query\n";
            std::exit(2);
        }
        vornix::search::TopDocs* top = searcher->searchTop(query, nullptr, 10);
        Result r;
        r.count = top->matchCount;
        for (int32_t i = 0; i < top->topHitCount; ++i) {
            r.top.push_back(top->topHits[i].doc);
        }
        vornix::releaseRef(top);
        vornix::releaseRef(query);
        return r;
    }

  private:
    // The null pointer ends the list, as the parser is given no length.
    const TCHAR* fields[3] = {u"title", u"body", nullptr};
    vornix::analysis::SimpleAnalyzer analyzer;
    std::unique_ptr<vornix::search::IndexSearcher> searcher;
    std::unique_ptr<vornix::queryParser::MultiFieldQueryParser> parser;
};

class XapianEngine : public Engine {
  public:
    explicit XapianEngine(const std::string& path) : db(path), enquire(db) {}
    const char* name() const override { return "xapian"; }
    Result search(const Query& q) override {
        const std::vector<std::string>& w = q.words;
        // A word matches in the body, where terms have no prefix, or in the title, where they
        // start with "S". Building the other queries from this pair makes AND accept one word in
        // the title and the other in the body, and AND NOT drop a document with the second word in
        // either.
        auto either = [](const std::string& t) {
            return Xapian::Query(Xapian::Query::OP_OR, Xapian::Query(t), Xapian::Query("S" + t));
        };
        Xapian::Query query;
        if (q.kind == "and") {
            query = Xapian::Query(Xapian::Query::OP_AND, either(w[0]), either(w[1]));
        } else if (q.kind == "or") {
            query = Xapian::Query(Xapian::Query::OP_OR, either(w[0]), either(w[1]));
        } else if (q.kind == "andnot") {
            query = Xapian::Query(Xapian::Query::OP_AND_NOT, either(w[0]), either(w[1]));
        } else if (q.kind == "phrase2" || q.kind == "phrase3") {
            // A phrase must lie within one field, so each field gets its own phrase and the two
            // are joined by OR. A window as wide as the number of words leaves no room for gaps.
            std::vector<Xapian::Query> body;
            std::vector<Xapian::Query> title;
            for (const std::string& t : w) {
                body.emplace_back(t);
                title.emplace_back("S" + t);
            }
            query = Xapian::Query(
                Xapian::Query::OP_OR,
                Xapian::Query(Xapian::Query::OP_PHRASE, body.begin(), body.end(), w.size()),
                Xapian::Query(Xapian::Query::OP_PHRASE, title.begin(), title.end(), w.size()));
        } else if (q.kind == "prefix") {
            // The terms are lowercase apart from their prefix, so the bare pattern can't reach
            // title terms, which start with a capital "S"; those need the second pattern.
            query =
                Xapian::Query(Xapian::Query::OP_OR, Xapian::Query(Xapian::Query::OP_WILDCARD, w[0]),
                              Xapian::Query(Xapian::Query::OP_WILDCARD, "S" + w[0]));
        } else {
            query = either(w[0]);
        }
        enquire.set_query(query);
        // The third argument makes Xapian check at least as many documents as the index holds.
        // Without it the matcher may stop once the top 10 is settled and only estimate the count.
        Xapian::MSet mset = enquire.get_mset(0, 10, db.get_doccount());
        Result r;
        r.count = mset.get_matches_estimated();
        // The count is exact only when both bounds agree. The -1 set otherwise is treated as a
        // mismatch by runQueries.
        if (mset.get_matches_lower_bound() != mset.get_matches_upper_bound()) {
            r.count = -1;
        }
        for (auto it = mset.begin(); it != mset.end(); ++it) {
            // Xapian numbers documents from 1, so document 1 becomes 0.
            r.top.push_back(int64_t(*it) - 1);
        }
        return r;
    }

  private:
    // Must stay before enquire, which is constructed from it.
    Xapian::Database db;
    Xapian::Enquire enquire;
};

class Fts5Engine : public Engine {
  public:
    explicit Fts5Engine(const std::string& path) {
        // The statement is prepared once and gets a new MATCH text for each query. It has no ORDER
        // BY or LIMIT: search has to see each match to count it, and picks the top 10 in the same
        // pass.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, "SELECT rowid, bm25(docs) FROM docs WHERE docs MATCH ?1", -1,
                               &statement, nullptr) != SQLITE_OK) {
            std::cerr << "sqlite: " << sqlite3_errmsg(db) << "\n";
            std::exit(2);
        }
    }
    ~Fts5Engine() override {
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    const char* name() const override { return "fts5"; }
    Result search(const Query& q) override {
        const std::vector<std::string>& w = q.words;
        auto quoted = [](const std::string& t) { return phraseText({t}); };
        std::string text;
        // No column is named, so a word may match in title or body, as in the other engines; a
        // phrase must still lie within one column.
        if (q.kind == "and") {
            text = quoted(w[0]) + " AND " + quoted(w[1]);
        } else if (q.kind == "or") {
            text = quoted(w[0]) + " OR " + quoted(w[1]);
        } else if (q.kind == "andnot") {
            text = quoted(w[0]) + " NOT " + quoted(w[1]);
        } else if (q.kind == "phrase2" || q.kind == "phrase3") {
            text = phraseText(w);
        } else if (q.kind == "prefix") {
            // The star stands after the phrase text, where FTS5 reads it as turning the last token
            // into a prefix.
            text = quoted(w[0]) + " *";
        } else {
            text = quoted(w[0]);
        }
        // The binding outlives this call while text does not, so SQLite is told to make its own
        // copy.
        sqlite3_bind_text(statement, 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        Result r;
        std::vector<std::pair<double, int64_t>> best;  // heap, worst (largest bm25) on top
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            ++r.count;
            // The score comes first in the pair, so hits compare by bm25, where smaller is better,
            // and equal scores by the lower document number. Rowids start at 1, hence the
            // subtraction.
            const std::pair<double, int64_t> hit{sqlite3_column_double(statement, 1),
                                                 sqlite3_column_int64(statement, 0) - 1};
            if (best.size() < 10) {
                best.push_back(hit);
                std::push_heap(best.begin(), best.end());
            } else if (hit < best.front()) {
                std::pop_heap(best.begin(), best.end());
                best.back() = hit;
                std::push_heap(best.begin(), best.end());
            }
        }
        // The loop also ends on an error, and the rows counted up to then must not pass for the
        // hit count.
        if (rc != SQLITE_DONE) {
            std::cerr << "sqlite: " << text << ": " << sqlite3_errmsg(db) << "\n";
            std::exit(2);
        }
        sqlite3_reset(statement);
        // Sorting the heap leaves the smallest score, the best hit, first.
        std::sort_heap(best.begin(), best.end());
        for (const auto& b : best) {
            r.top.push_back(b.second);
        }
        return r;
    }

  private:
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
};

// ---- the run ----

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string describe(const Query& q) {
    std::string s = q.kind;
    for (const std::string& w : q.words) {
        s += " " + w;
    }
    return s;
}

int runQueries(int argc, char** argv) {
    std::string queriesPath;
    std::string vornixPath;
    std::string xapianPath;
    std::string fts5Path;
    std::string dumpPath;
    int repeats = 5;
    bool buffered = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the value, so the loop's own step then goes past it: for "--repeats" at 4
        // it reads argument 5 and the loop goes on at 6.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(1);
            }
            return argv[++i];
        };
        if (a == "--queries") {
            queriesPath = value();
        } else if (a == "--vornix") {
            vornixPath = value();
        } else if (a == "--xapian") {
            xapianPath = value();
        } else if (a == "--fts5") {
            fts5Path = value();
        } else if (a == "--dump") {
            dumpPath = value();
        } else if (a == "--repeats") {
            repeats = std::max(1, std::stoi(value()));
        } else if (a == "--buffered") {
            buffered = true;
        } else {
            std::cerr << "unknown option " << a << "\n";
            return 1;
        }
    }
    const std::vector<Query> queries = benchqueries::readQueryFile(queriesPath);
    if (queries.empty()) {
        std::cerr << "no queries in " << queriesPath << "\n";
        return 1;
    }
    std::vector<std::unique_ptr<Engine>> engines;
    // Xapian is added first so that it gets index 0, the reference for the ratios.
    if (!xapianPath.empty()) {
        engines.push_back(std::make_unique<XapianEngine>(xapianPath));
    }
    if (!vornixPath.empty()) {
        engines.push_back(std::make_unique<VornixEngine>(vornixPath, buffered));
    }
    if (!fts5Path.empty()) {
        engines.push_back(std::make_unique<Fts5Engine>(fts5Path));
    }
    const size_t E = engines.size();
    // times[q][e][r], seconds
    std::vector<std::vector<std::vector<double>>> times(
        queries.size(), std::vector<std::vector<double>>(E, std::vector<double>(size_t(repeats))));
    // -2 means not counted yet, kept apart from the -1 of an inexact count.
    std::vector<int64_t> counts(queries.size(), -2);
    bool mismatch = false;
    // Runs one query on one engine and returns the seconds taken. The first count seen for a query
    // becomes the one that later runs, repeats included, must match: after 120 from one engine,
    // 118 from the next is a mismatch. The comparison is outside the timed span, and just the
    // first difference is printed.
    auto once = [&](size_t q, size_t e) {
        const auto start = std::chrono::steady_clock::now();
        const Result r = engines[e]->search(queries[q]);
        const auto stop = std::chrono::steady_clock::now();
        if (counts[q] == -2) {
            // A negative count is stored here too, but the test below rejects it on the next run
            // even if it is the same again.
            counts[q] = r.count;
        } else if (counts[q] != r.count || r.count < 0) {
            if (!mismatch) {
                std::cerr << "hit counts differ on '" << describe(queries[q])
                          << "': " << engines[e]->name() << " " << r.count << ", before "
                          << counts[q] << "\n";
            }
            mismatch = true;
        }
        return std::chrono::duration<double>(stop - start).count();
    };
    // The warming pass drops its times, but it also sets the expected counts, so the engines are
    // first compared here.
    for (size_t q = 0; q < queries.size(); ++q) {
        for (size_t e = 0; e < E; ++e) {
            once(q, e);
        }
    }
    // The engines' order is shuffled afresh for every query and repeat (seeded, so a run can
    // be repeated): in a fixed rotation the engine going first always follows the same one,
    // and starts on the caches that engine left behind.
    std::mt19937_64 orderRandom(0x5eed);
    std::vector<size_t> order(E);
    for (size_t e = 0; e < E; ++e) {
        order[e] = e;
    }
    for (int r = 0; r < repeats; ++r) {
        for (size_t q = 0; q < queries.size(); ++q) {
            std::shuffle(order.begin(), order.end(), orderRandom);
            for (size_t e : order) {
                // Times are filed by engine, not by place in the shuffled order, so slot r of two
                // engines comes from the same repeat.
                times[q][e][size_t(r)] = once(q, e);
            }
        }
    }
    // A mismatch doesn't break off the passes; it is acted on here, before the dump and the table,
    // so differing engines yield no timings.
    if (mismatch) {
        return 3;
    }
    if (!dumpPath.empty()) {
        std::ofstream dump(dumpPath);
        dump << "query\thits";
        for (const auto& e : engines) {
            dump << '\t' << e->name() << "_us";
        }
        dump << '\n';
        for (size_t q = 0; q < queries.size(); ++q) {
            dump << describe(queries[q]) << '\t' << counts[q];
            for (size_t e = 0; e < E; ++e) {
                // Seconds become microseconds: 0.00042 is written as 420.
                dump << '\t' << median(times[q][e]) * 1e6;
            }
            dump << '\n';
        }
    }
    // The reference is Xapian when it ran, else the first engine.
    const size_t ref = 0;
    std::printf("| class | queries | median hits |");
    for (const auto& e : engines) {
        std::printf(" %s us |", e->name());
    }
    for (size_t e = 0; e < E; ++e) {
        if (e != ref) {
            std::printf(" %s / %s |", engines[e]->name(), engines[ref]->name());
        }
    }
    std::printf("\n|---|---:|---:|");
    // After the three fixed columns come E times and E - 1 ratios, which makes 2E - 1: five for
    // three engines.
    for (size_t e = 0; e < 2 * E - 1; ++e) {
        std::printf("---:|");
    }
    std::printf("\n");
    // Prints one table row for the queries in members. With total set the times are summed instead
    // of reduced to a median; the hits column is a median either way.
    auto row = [&](const std::string& label, const std::vector<size_t>& members, bool total) {
        std::vector<double> hits;
        for (size_t q : members) {
            hits.push_back(double(counts[q]));
        }
        std::printf("| %s | %zu | %.0f |", label.c_str(), members.size(), median(hits));
        // value over the members for engine e in repeat r (or over the per-query medians)
        auto summary = [&](size_t e, int r) {
            std::vector<double> v;
            for (size_t q : members) {
                v.push_back(r < 0 ? median(times[q][e]) : times[q][e][size_t(r)]);
            }
            if (total) {
                double s = 0;
                for (double x : v) {
                    s += x;
                }
                return s;
            }
            return median(v);
        };
        for (size_t e = 0; e < E; ++e) {
            std::printf(" %.1f |", summary(e, -1) * 1e6);
        }
        for (size_t e = 0; e < E; ++e) {
            if (e == ref) {
                continue;
            }
            std::vector<double> ratios;
            for (int r = 0; r < repeats; ++r) {
                // Both sides come from the same repeat, so a slow spell that hits both largely
                // cancels out. Ratios of 1.10, 1.25 and 1.18 print as "1.18 (1.10-1.25)", which
                // need not equal the quotient of the two times in the row.
                ratios.push_back(summary(e, r) / summary(ref, r));
            }
            std::printf(" %.2f (%.2f-%.2f) |", median(ratios),
                        *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()));
        }
        std::printf("\n");
    };
    std::vector<size_t> all;
    for (const char* c : Classes) {
        std::vector<size_t> members;
        for (size_t q = 0; q < queries.size(); ++q) {
            if (queries[q].kind == c) {
                members.push_back(q);
                all.push_back(q);
            }
        }
        // A class with no queries in the file gets no row.
        if (!members.empty()) {
            row(c, members, false);
        }
    }
    row("total (sum)", all, true);
    return 0;
}

}  // namespace

// Engines are opened inside the try, so a failed open that throws one of these two errors ends
// with status 2 as well. A wrong command or argument count falls through to the usage text and
// status 1.
int main(int argc, char** argv) {
    try {
        if (argc == 6 && std::string(argv[1]) == "queries") {
            return makeQueries(argv[2], argv[3], std::stoull(argv[4]), std::stoi(argv[5]));
        }
        if (argc >= 2 && std::string(argv[1]) == "run") {
            return runQueries(argc, argv);
        }
    } catch (const Xapian::Error& e) {
        std::cerr << "xapian: " << e.get_description() << "\n";
        return 2;
    } catch (const KavrelError& e) {
        std::cerr << "vornix: error " << e.number() << ": " << e.what() << "\n";
        return 2;
    }
    std::cerr << "usage: peer-search queries VORNIX_INDEX CORPUS.jsonl SEED PER_CLASS\n"
                 "       peer-search run --queries FILE [--vornix DIR] [--xapian DIR]"
                 " [--fts5 FILE] [--repeats N] [--buffered] [--dump FILE]\n";
    return 1;
}
