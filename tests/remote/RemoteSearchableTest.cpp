// Remote searchables over shard services in processes of their own, on loopback ports:
// a multi-searcher over three remote shards answers as one over the same three local
// indexes (totals, order, scores, sort values, documents, explanations, resolved queries)
// and matches what one index of all the documents matches; a shard that stops answering
// fails the search with its address within the deadline, also amid concurrent searches, and
// is used again once it is back; a shard answers from its index's newest commit; a shard
// with a token, with TLS or with a request limit refuses the calls that do not meet them.
#include "vornix/remote/RemoteSearchable.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/IndexBuilder.h"
#include "support/ScratchFolder.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/document/Document.h"
#include "vornix/document/Field.h"
#include "vornix/index/Term.h"
#include "vornix/remote/HxRemoteSearchable.h"
#include "vornix/remote/ShardServer.h"
#include "vornix/remote/WireCodec.h"
#include "vornix/remote/shard.grpc.pb.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/FieldDoc.h"
#include "vornix/search/FuzzyQuery.h"
#include "vornix/search/Highlighter.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/MultiSearcher.h"
#include "vornix/search/PhraseQuery.h"
#include "vornix/search/PrefixQuery.h"
#include "vornix/search/QueryFilter.h"
#include "vornix/search/RangeQuery.h"
#include "vornix/search/Sort.h"
#include "vornix/search/TermQuery.h"
#include "vornix/search/TopDocs.h"
#include "vornix/search/WildcardQuery.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/util/Equators.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"
#include "vornix/vornix.h"

namespace vornix {
namespace remote {
namespace {

using search::Query;

// Widens byte by byte, one char to one code unit, with no UTF-8 decoding. That is exact for ASCII;
// a character outside it would turn into one unit per byte. Keep the corpus words, ids and query
// texts in this test ASCII.
std::u16string u16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Runs the vornix tool with args and waits for it; its exit status (-1 when it could not
// be run). Its output goes to the test's.
int runTool(std::vector<std::string> args) {
    const char* tool = std::getenv("VORNIX_TOOL");
    if (tool == nullptr) {
        return -1;
    }
    // The tool's own name becomes argv[0]. It has to go in before the loop below takes pointers
    // into args, because inserting later could move the strings and leave those pointers dangling.
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(&arg[0]);
    }
    // execv finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The kernel kills the tool when the parent that forked it dies, so an aborted test run
        // leaves no indexer behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execv(tool, argv.data());
        // Reached when execv fails. The parent then sees 127 as the exit status. _exit is used
        // because exit would run the test's own exit handlers and flush its copied output buffers
        // a second time from the child.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    // A tool ended by a signal has no exit status and gives -1, so callers comparing with 0 see it
    // as a failure too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One shard service process: `vornix serve --grpc 127.0.0.1:PORT FOLDER [EXTRA...]`.
class ShardProcess {
  public:
    // Starts the service (port 0: a free one) and waits, at most 20 s, for its first line.
    ShardProcess(const std::string& folder_, int32_t port_,
                 std::vector<std::string> extra_ = std::vector<std::string>())
        : folder(folder_), port(port_), extra(std::move(extra_)) {
        // A failed start records a fatal gtest failure but cannot stop the caller, so tests check
        // HasFatalFailure right after constructing a ShardProcess.
        start();
    }
    // SIGKILL also ends a process that is stopped by SIGSTOP, so a test may leave its shard
    // suspended. stop waits for the process as well, so no zombie stays behind.
    ~ShardProcess() { stop(SIGKILL); }

    // A service started again on the port of one just killed may find the port still held
    // for a moment: it is started again until it serves, for at most 20 s.
    void start() {
        // One limit covers all the attempts together: startOnce gets the same time point and waits
        // no longer than what is left of it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string line;
        while (std::chrono::steady_clock::now() < until) {
            line = startOnce(until);
            // A full line means the service is up. A positive pid without a line means the process
            // is alive but silent until the time ran out, so starting another beside it would not
            // help. The loop tries again when the process has ended and pid is not positive.
            if (line.find('\n') != std::string::npos || pid > 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const size_t colon = line.rfind(':');
        ASSERT_NE(colon, std::string::npos) << "no start line from the shard: " << line;
        // This replaces a requested port 0 with the port the service really took, which address()
        // then hands to the clients.
        port = std::stoi(line.substr(colon + 1));
        ASSERT_GT(port, 0);
    }

    // SIGSTOP suspends the process and keeps pid, so resume or a later stop can still reach it.
    // Other signals are taken as ending it: the process is waited for and pid goes back to 0,
    // which makes a second stop, or the destructor after it, do nothing.
    void stop(int signal) {
        if (pid > 0) {
            kill(pid, signal);
            if (signal == SIGSTOP) {
                // The signal takes effect a moment later: a call sent before would still
                // be answered.
                int status = 0;
                // WUNTRACED makes waitpid return for a child that has stopped, where it would
                // otherwise wait for the child's end.
                waitpid(pid, &status, WUNTRACED);
                return;
            }
            // A suspended process does not act on signals such as SIGTERM until it is continued,
            // and the waitpid below would hang. SIGKILL needs no such help.
            if (signal != SIGKILL) {
                kill(pid, SIGCONT);
            }
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }
    // Meant to follow stop(SIGSTOP). It needs a live pid, since kill with pid 0 signals the
    // caller's whole process group.
    void resume() { kill(pid, SIGCONT); }

    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

  private:
    // Starts one process and reads its first line; a process that ends without one (its
    // port taken) is waited for and pid left 0.
    std::string startOnce(std::chrono::steady_clock::time_point until) {
        const char* tool = std::getenv("VORNIX_TOOL");
        EXPECT_NE(tool, nullptr) << "VORNIX_TOOL names the vornix tool";
        int out[2];
        // On this early return pid is still not positive, so start counts it as a failed attempt.
        if (tool == nullptr || pipe(out) != 0) {
            return std::string();
        }
        // With port 0 the system picks a free port. With a port given, the service must get that
        // one or end, which start answers by trying again.
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        std::vector<std::string> args{tool, "serve", "--grpc", listen, folder};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(&arg[0]);
        }
        // The pointers refer to the strings in args, which stay unchanged from here to the execv
        // in the child.
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            // Only calls safe after fork: the service dies with the test, whatever ends it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The service's standard output becomes the pipe, so its start line reaches the
            // parent. Its error output still goes to the test's.
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execv(tool, argv.data());
            _exit(127);
        }
        // The parent must drop its own copy of the write end. While it is open, read would not
        // report the end of the pipe when the service exits, and a taken port would cost the whole
        // waiting time instead of a quick retry.
        close(out[1]);
        std::string line;
        bool ended = false;
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd ready{out[0], POLLIN, 0};
            // Polling in steps of 200 ms lets the loop look at the time limit even while the
            // service prints nothing.
            if (poll(&ready, 1, 200) > 0) {
                char buffer[256];
                const ssize_t got = read(out[0], buffer, sizeof buffer);
                // Zero is the end of the pipe: the process closed its output, in practice by
                // exiting. A read error is treated the same way.
                if (got <= 0) {
                    ended = true;
                    break;
                }
                // A read may return part of a line, so the pieces are collected until a newline
                // has come.
                line.append(buffer, static_cast<size_t>(got));
            }
        }
        close(out[0]);
        // Reaping here sets pid to 0, the sign for start to try again. After a failed fork pid is
        // -1: there is nothing to wait for, and start retries for that value too.
        if (ended && pid > 0) {
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
        return line;
    }

    std::string folder;
    // The port asked for until start has read the service's line, the port in use afterwards.
    int32_t port;
    std::vector<std::string> extra;
    // Positive while a process is running or suspended; 0 before the start and after the process
    // has been waited for.
    pid_t pid = 0;
};

// Equal to the sum of the shard sizes in SetUp, 25 + 20 + 15. Change them together, since SetUp
// cuts the corpus by those sizes.
constexpr int32_t DocCount = 60;

// Document d of the corpus: "body" words from a small vocabulary (so that scores differ by
// frequency and length), "id", an untokenized "year" and "title" for ranges and sorts.
std::vector<testsupport::DocPlan> corpus() {
    // Seven words, indexed modulo 7 below. The query cases are chosen against this list, so
    // changing a word can silently turn a matching case into an empty one.
    const char* words[] = {"alpha", "beta", "gamma", "delta", "omega", "sigma", "kappa"};
    const int32_t text = document::Field::StoreYes | document::Field::IndexTokenized;
    const int32_t key = document::Field::StoreYes | document::Field::IndexUntokenized;
    std::vector<testsupport::DocPlan> docs;
    for (int32_t d = 0; d < DocCount; ++d) {
        std::string body;
        // The length runs from 2 to 6 words. Document 0 has two, at indexes 0 and 2: "alpha
        // gamma". Document 1 has three, at 3, 5 and 9 % 7 = 2: "delta sigma gamma". Nothing is
        // random, so each run builds the same corpus.
        for (int32_t w = 0; w < 2 + d % 5; ++w) {
            body += std::string(w == 0 ? "" : " ") + words[(d * 3 + w * w + w) % 7];
        }
        char year[8];
        // Since 7 and 25 share no factor, 25 documents in a row get the 25 years from 1990 to
        // 2014, then the years repeat: documents 0, 25 and 50 all have 1990. Titles repeat after
        // 11 documents. Two documents could share both year and title only 275 numbers apart, so
        // in a corpus of 60 the pair is unique.
        std::snprintf(year, sizeof year, "%d", 1990 + (d * 7) % 25);
        docs.push_back(
            {{u"body", u16(body), text},
             {u"id", u16("d" + std::to_string(d)), key},
             {u"year", u16(year), key},
             {u"title", u16(std::string(1, static_cast<char>('a' + (d * 5) % 11))), key}});
    }
    return docs;
}

// The caller owns the returned reference, usually through a RefGuard.
index::Term* term(const char16_t* field, const std::string& text) {
    return new index::Term(field, u16(text).c_str());
}

Query* termQuery(const std::string& text) {
    // The guard gives up this function's reference to the term on return, while the query goes to
    // the caller, who must release it or pass it on.
    RefGuard<index::Term> t(term(u"body", text));
    return new search::TermQuery(t.get());
}

// A sort on field alone; field's reference passes to the sort.
search::Sort* sortOn(search::SortField* field) {
    auto* sort = new search::Sort(field);
    releaseRef(field);
    return sort;
}

// One kind of query to try. make builds a new object on each call and the caller owns it, so a
// case can be run by several tests without sharing state between them. name labels the failures.
struct QueryCase {
    const char* name;
    std::function<Query*()> make;
};

std::vector<QueryCase> queryCases() {
    // The list covers the query kinds that must survive the trip to a shard, and three tests loop
    // over it: a kind added here is compared for hits, filters, explanations and resolved forms at
    // once.
    return {
        {"term", [] { return termQuery("alpha"); }},
        {"boosted term",
         [] {
             Query* q = termQuery("gamma");
             // The boost changes scores and not matches, so this case shows whether it reaches the
             // shard.
             q->setBoost(2.5);
             return q;
         }},
        {"boolean",
         [] {
             auto* q = new search::BooleanQuery();
             q->add(termQuery("alpha"), true, false, false);
             q->add(termQuery("beta"), true, false, false);
             q->add(termQuery("omega"), true, false, true);
             return static_cast<Query*>(q);
         }},
        {"required and optional",
         [] {
             auto* q = new search::BooleanQuery();
             q->add(termQuery("delta"), true, true, false);
             q->add(termQuery("sigma"), true, false, false);
             return static_cast<Query*>(q);
         }},
        {"phrase",
         [] {
             auto* q = new search::PhraseQuery();
             RefGuard<index::Term> a(term(u"body", "alpha")), b(term(u"body", "gamma"));
             // Word order matters here. Document 0, "alpha gamma", holds the two words side by
             // side in this order.
             q->addTerm(a.get());
             q->addTerm(b.get());
             return static_cast<Query*>(q);
         }},
        {"sloppy phrase",
         [] {
             auto* q = new search::PhraseQuery();
             RefGuard<index::Term> a(term(u"body", "beta")), b(term(u"body", "kappa"));
             q->addTerm(a.get());
             q->addTerm(b.get());
             // The slop lets the two words stand apart, so the setting has to travel with the
             // query for the hits to agree.
             q->setSlop(3);
             return static_cast<Query*>(q);
         }},
        {"prefix",
         [] {
             // Of the seven words, "sigma" alone begins with s.
             RefGuard<index::Term> t(term(u"body", "s"));
             return static_cast<Query*>(new search::PrefixQuery(t.get()));
         }},
        {"wildcard",
         [] {
             // One character, then e, then anything ending in a: "beta" and "delta" have this
             // shape, "gamma" and "sigma" do not.
             RefGuard<index::Term> t(term(u"body", "?e*a"));
             return static_cast<Query*>(new search::WildcardQuery(t.get()));
         }},
        {"fuzzy",
         [] {
             // No document holds this word; it is one letter away from "omega". A lookup of the
             // exact term would find nothing.
             RefGuard<index::Term> t(term(u"body", "omegx"));
             return static_cast<Query*>(new search::FuzzyQuery(t.get(), 0.5, 1));
         }},
        {"range",
         [] {
             // The bounds are compared as text, which agrees with the order of the years because
             // they all have four digits.
             RefGuard<index::Term> lo(term(u"year", "1995")), hi(term(u"year", "2003"));
             return static_cast<Query*>(new search::RangeQuery(lo.get(), hi.get(), true));
         }},
        {"open range",
         [] {
             // The null lower bound must arrive as an absent one, not as an empty term.
             RefGuard<index::Term> hi(term(u"year", "1999"));
             return static_cast<Query*>(new search::RangeQuery(nullptr, hi.get(), false));
         }},
        {"no match", [] { return termQuery("absent"); }},
    };
}

class RemoteShardsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Documents keep their corpus number everywhere: the shards take consecutive slices and
        // the single index takes the whole list in the same order. The tests can therefore compare
        // document numbers directly.
        const std::vector<testsupport::DocPlan> docs = corpus();
        // Three shards of unequal sizes, each in two segments.
        const int32_t sizes[] = {25, 20, 15};
        size_t first = 0;
        for (int32_t s = 0; s < 3; ++s) {
            const std::string path = folder.file("shard" + std::to_string(s));
            RefGuard<store::FSDirectory> directory(
                store::FSDirectory::getDirectory(u16(path), true));
            std::vector<testsupport::DocPlan> part(
                docs.begin() + static_cast<long>(first),
                docs.begin() + static_cast<long>(first) + sizes[s]);
            // The segments hold 20 + 5, 15 + 5 and 10 + 5 documents, so a shard's own numbers
            // cross a segment boundary too.
            testsupport::buildIndex(directory.get(), part, {sizes[s] - 5, 5}, false);
            // The index is finished and closed before the service process is started on it.
            directory->close();
            first += static_cast<size_t>(sizes[s]);
            paths.push_back(path);
            shards.emplace_back(new ShardProcess(path, 0));
            // A shard that did not start has no usable address, so SetUp stops here and gtest
            // skips the test body.
            ASSERT_FALSE(HasFatalFailure());
            // This searcher stays on the commit it opened here. The test with a second writer
            // relies on that for its counts from before the additions.
            locals.emplace_back(new search::IndexSearcher(u16(path)));
            remotes.emplace_back(new RemoteSearchable(shards.back()->address()));
        }
        // The lists passed to MultiSearcher end with a null pointer, which tells it how many
        // searchables there are.
        search::Searchable* localList[] = {locals[0].get(), locals[1].get(), locals[2].get(),
                                           nullptr};
        search::Searchable* remoteList[] = {remotes[0].get(), remotes[1].get(), remotes[2].get(),
                                            nullptr};
        // The multi-searchers are built over raw pointers, so the searchables have to stay alive
        // as long as they are used.
        local.reset(new search::MultiSearcher(localList));
        remote.reset(new search::MultiSearcher(remoteList));
        // The same documents in the same order in one index.
        const std::string allPath = folder.file("all");
        RefGuard<store::FSDirectory> directory(
            store::FSDirectory::getDirectory(u16(allPath), true));
        // The segments meet at document 30, away from the shard boundaries at 25 and 45, so
        // agreement with the shards cannot come from an identical layout.
        testsupport::buildIndex(directory.get(), docs, {30, 30}, false);
        directory->close();
        whole.reset(new search::IndexSearcher(u16(allPath)));
    }

    void TearDown() override {
        // gtest runs TearDown even when SetUp failed part way, so this closes as many searchers as
        // were opened, and whole may still be null.
        for (auto& searcher : locals) {
            searcher->close();
        }
        if (whole != nullptr) {
            whole->close();
        }
    }

    // Members are destroyed in reverse order: the multi-searchers, then the searchables they point
    // to, then the shard processes, and the folder with the index files last. Keep this order when
    // adding members.
    testsupport::ScratchFolder folder;
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<ShardProcess>> shards;
    std::vector<std::unique_ptr<search::IndexSearcher>> locals;
    std::vector<std::unique_ptr<RemoteSearchable>> remotes;
    std::unique_ptr<search::MultiSearcher> local;
    std::unique_ptr<search::MultiSearcher> remote;
    // One index holding all the documents of the three shards.
    std::unique_ptr<search::IndexSearcher> whole;
};

void expectSameTop(search::TopDocs* expected, search::TopDocs* actual, const std::string& name) {
    // The counts are asserted first, because the loop indexes both lists up to the expected
    // length. A failed assertion leaves this helper and not the test, so the caller goes on to its
    // next case.
    ASSERT_EQ(expected->matchCount, actual->matchCount) << name;
    ASSERT_EQ(expected->topHitCount, actual->topHitCount) << name;
    for (int32_t i = 0; i < expected->topHitCount; ++i) {
        EXPECT_EQ(expected->topHits[i].doc, actual->topHits[i].doc) << name << " hit " << i;
        // The tolerance is relative: a score of 2 may differ by 0.000002, while an expected score
        // of 0 must be met exactly.
        EXPECT_NEAR(expected->topHits[i].score, actual->topHits[i].score,
                    1e-6 * std::fabs(expected->topHits[i].score))
            << name << " hit " << i;
    }
}

TEST_F(RemoteShardsTest, AnswersAsTheLocalShardsDo) {
    EXPECT_EQ(remote->maxDoc(), DocCount);
    for (const QueryCase& c : queryCases()) {
        RefGuard<Query> query(c.make());
        // Paging: the first page, a deeper page and every hit.
        for (int32_t n : {3, 10, DocCount}) {
            RefGuard<search::TopDocs> expected(local->searchTop(query.get(), nullptr, n));
            RefGuard<search::TopDocs> actual(remote->searchTop(query.get(), nullptr, n));
            expectSameTop(expected.get(), actual.get(),
                          std::string(c.name) + " top " + std::to_string(n));
        }
        // A filter given as a query.
        RefGuard<Query> filterQuery(termQuery("alpha"));
        // The filter keeps the documents holding "alpha". The same object serves both searchers,
        // and the remote one has to send it as the query inside it.
        RefGuard<search::QueryFilter> filter(new search::QueryFilter(filterQuery.get()));
        RefGuard<search::TopDocs> expected(local->searchTop(query.get(), filter.get(), 20));
        RefGuard<search::TopDocs> actual(remote->searchTop(query.get(), filter.get(), 20));
        expectSameTop(expected.get(), actual.get(), std::string(c.name) + " filtered");
    }
}

TEST_F(RemoteShardsTest, SortedResultsCarryTheSameSortValues) {
    // The corpus years end at 2014, so this range matches every document and each sort gets all
    // three shards to merge.
    RefGuard<index::Term> lo(term(u"year", "1990")), hi(term(u"year", "2020"));
    RefGuard<Query> all(new search::RangeQuery(lo.get(), hi.get(), true));
    RefGuard<Query> some(termQuery("beta"));
    // As with the query cases, make hands a new sort to the caller, so no sort object is used for
    // two searches.
    struct SortCase {
        const char* name;
        std::function<search::Sort*()> make;
    };
    // The list mixes typed keys, both directions, a key whose type is not given, the two orders
    // that use no field, and a pair of keys. Each needs its own kind of sort value in the reply.
    const std::vector<SortCase> sorts = {
        {"int",
         [] { return sortOn(new search::SortField(u"year", search::SortField::ByInt, false)); }},
        {"string reversed",
         [] { return sortOn(new search::SortField(u"title", search::SortField::ByString, true)); }},
        {"automatic", [] { return new search::Sort(u"year", false); }},
        {"float",
         [] { return sortOn(new search::SortField(u"year", search::SortField::ByFloat, true)); }},
        {"score", [] { return new search::Sort(); }},
        {"index order", [] { return new search::Sort(search::SortField::documentField()); }},
        {"two keys",
         [] {
             // The array ends with a null pointer, like the searchable lists. Titles repeat often
             // among 60 documents and 11 letters, so the second key decides many places.
             search::SortField* keys[] = {
                 new search::SortField(u"title", search::SortField::ByString, false),
                 new search::SortField(u"year", search::SortField::ByInt, true), nullptr};
             return new search::Sort(keys);
         }},
    };
    for (const SortCase& c : sorts) {
        for (Query* query : {all.get(), some.get()}) {
            RefGuard<search::Sort> sort(c.make());
            // Twelve hits of many more cut through groups of equal keys: each year occurs two or
            // three times. Equal keys must be ordered the same way on both sides for the document
            // numbers to match.
            RefGuard<search::TopFieldDocs> expected(
                local->searchSorted(query, nullptr, 12, sort.get()));
            RefGuard<search::TopFieldDocs> actual(
                remote->searchSorted(query, nullptr, 12, sort.get()));
            ASSERT_EQ(expected->matchCount, actual->matchCount) << c.name;
            ASSERT_EQ(expected->topHitCount, actual->topHitCount) << c.name;
            for (int32_t i = 0; i < expected->topHitCount; ++i) {
                const search::FieldDoc* e = expected->sortedDocs[i];
                const search::FieldDoc* a = actual->sortedDocs[i];
                EXPECT_EQ(e->doc, a->doc) << c.name << " hit " << i;
                EXPECT_NEAR(e->score, a->score, 1e-6 * std::fabs(e->score)) << c.name;
                // The values of a hit end with a null pointer, and the list itself may be null.
                // The actual side is asserted before use, so a missing value is reported instead
                // of crashing the test.
                for (int32_t k = 0; e->sortValues != nullptr && e->sortValues[k] != nullptr; ++k) {
                    ASSERT_NE(a->sortValues, nullptr) << c.name;
                    ASSERT_NE(a->sortValues[k], nullptr) << c.name;
                    // The values are compared through compareTo, since they are separate objects
                    // on the two sides and pointer equality would say nothing.
                    EXPECT_EQ(e->sortValues[k]->compareTo(a->sortValues[k]), 0)
                        << c.name << " hit " << i << " key " << k;
                }
            }
        }
    }
}

TEST_F(RemoteShardsTest, DocumentsStatisticsExplanationsAndRewrites) {
    // The first and last document of each shard: 0 to 24, 25 to 44 and 45 to 59. An offset wrong
    // by one would fetch a neighbour from the wrong shard here.
    for (int32_t d : {0, 24, 25, 44, 45, DocCount - 1}) {
        RefGuard<document::Document> expected(new document::Document());
        RefGuard<document::Document> actual(new document::Document());
        ASSERT_TRUE(local->doc(d, *expected.get()));
        ASSERT_TRUE(remote->doc(d, *actual.get()));
        for (const char16_t* field : {u"id", u"body", u"year", u"title"}) {
            // The corpus fills these four fields in each document, so get finds a value on both
            // sides.
            EXPECT_EQ(std::u16string(expected->get(field)), std::u16string(actual->get(field)));
        }
    }
    // A frequent word, another word and one that no document has, whose frequency must be 0 on
    // both sides.
    for (const char* word : {"alpha", "kappa", "absent"}) {
        RefGuard<index::Term> t(term(u"body", word));
        EXPECT_EQ(local->docFreq(t.get()), remote->docFreq(t.get())) << word;
    }
    RefGuard<index::Term> a(term(u"body", "alpha")), b(term(u"body", "nothing"));
    index::Term* many[] = {a.get(), b.get()};
    // The start value -1 is no possible count, so an entry the call leaves unwritten is noticed.
    int32_t counts[2] = {-1, -1};
    remotes[0]->docFreqs(many, 2, counts);
    EXPECT_EQ(counts[0], locals[0]->docFreq(a.get()));
    EXPECT_EQ(counts[1], 0);

    for (const QueryCase& c : queryCases()) {
        RefGuard<Query> query(c.make());
        // One hit is enough to get a document that surely matches. Its number comes from the local
        // side, and both sides explain that same document.
        RefGuard<search::TopDocs> top(local->searchTop(query.get(), nullptr, 1));
        if (top->topHitCount > 0) {
            search::Explanation expected, actual;
            local->explain(query.get(), top->topHits[0].doc, &expected);
            remote->explain(query.get(), top->topHits[0].doc, &actual);
            EXPECT_NEAR(expected.getValue(), actual.getValue(), 1e-9) << c.name;
            // toText hands over an array, which the unique_ptrs free. The texts are compared
            // whole, so the nested parts of an explanation must arrive as well as its value.
            std::unique_ptr<TCHAR[]> e(expected.toText()), r(actual.toText());
            EXPECT_EQ(std::u16string(e.get()), std::u16string(r.get())) << c.name;
        }
        // The resolved form, or the error (query classes that cannot be combined).
        auto resolved = [&](search::Searchable* searcher) {
            // Both outcomes become text, so one comparison covers them: two searchers agree when
            // they give the same form or fail with the same number.
            try {
                // The query itself when nothing changed, else a new one.
                Query* form = searcher->resolve(query.get());
                std::unique_ptr<TCHAR[]> text(form->toString());
                // Releasing is right for a new object alone. When the query itself comes back, its
                // reference belongs to the guard outside, and releasing it here would free it too
                // early.
                if (form != query.get()) {
                    releaseRef(form);
                }
                return std::u16string(text.get());
            } catch (const KavrelError& error) {
                return u"error " + u16(std::to_string(error.number()));
            }
        };
        // The combined searcher is compared first, then the third shard by itself, whose index
        // holds a different set of terms than the three together.
        EXPECT_EQ(resolved(local.get()), resolved(remote.get())) << c.name;
        EXPECT_EQ(resolved(locals[2].get()), resolved(remotes[2].get())) << c.name;
    }
}

// The search error a shard's fault gives, and the time it took.
std::pair<KavrelError, std::chrono::milliseconds> failure(search::Searchable* searcher) {
    RefGuard<Query> query(termQuery("alpha"));
    // The steady clock is not moved by changes to the system time, so the measured wait is
    // reliable.
    const auto start = std::chrono::steady_clock::now();
    try {
        RefGuard<search::TopDocs> top(searcher->searchTop(query.get(), nullptr, 5));
    } catch (const KavrelError& error) {
        return {error, std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)};
    }
    // A search that succeeds gives ErrorNone, so a caller expecting ErrorIo fails on the number
    // instead of needing a check of its own.
    return {KavrelError(ErrorNone, "no error"), std::chrono::milliseconds(0)};
}

// Searches until one succeeds, for at most 10 s; true when one did.
bool searchesAgain(search::Searchable* searcher) {
    RefGuard<Query> query(termQuery("alpha"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The limit is looked at between attempts. An attempt against a silent shard takes up to its
    // own deadline, so the whole can run somewhat past 10 s.
    while (std::chrono::steady_clock::now() < until) {
        try {
            RefGuard<search::TopDocs> top(searcher->searchTop(query.get(), nullptr, 5));
            return true;
        } catch (const KavrelError&) {
            // The pause gives the connection time to come back, instead of spending the time on
            // attempts that fail at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return false;
}

TEST_F(RemoteShardsTest, AStoppedOrKilledShardFailsTheSearchAndIsUsedAgainWhenBack) {
    // A short deadline keeps the test quick. The number comes back in the expected message, "500
    // ms", so change both together.
    for (auto& r : remotes) {
        r->setDeadlineMillis(500);
    }
    RefGuard<Query> query(termQuery("alpha"));
    RefGuard<search::TopDocs> before(remote->searchTop(query.get(), nullptr, 10));

    // A shard that does not answer: the deadline.
    shards[1]->stop(SIGSTOP);
    // The suspended process still holds its port, so the connection stands and nothing answers on
    // it. The deadline is what ends this call.
    auto [late, lateTime] = failure(remote.get());
    EXPECT_EQ(late.number(), ErrorIo);
    EXPECT_NE(std::string(late.narrowMessage()).find("shard " + shards[1]->address()),
              std::string::npos)
        << late.narrowMessage();
    EXPECT_NE(std::string(late.narrowMessage()).find("500 ms"), std::string::npos);
    // Ten times the deadline leaves room for a slow machine and still catches a call that waits
    // without limit.
    EXPECT_LT(lateTime.count(), 5000);
    shards[1]->resume();
    EXPECT_TRUE(searchesAgain(remote.get()));

    // A shard killed, then started again on its port: the same remote searchable uses it.
    const std::string address = shards[1]->address();
    // After the kill nobody listens on the port, a different failure from the silence above, yet
    // it must give the same error number and name the shard.
    shards[1]->stop(SIGKILL);
    auto [gone, goneTime] = failure(remote.get());
    EXPECT_EQ(gone.number(), ErrorIo);
    EXPECT_NE(std::string(gone.narrowMessage()).find("shard " + address), std::string::npos)
        << gone.narrowMessage();
    EXPECT_LT(goneTime.count(), 5000);
    // Partial answers: the shards that answered, the missing one named.
    remote->setPartial(true);
    {
        // Asking for 60 hits returns every match, so the loop below sees each document the two
        // live shards contribute.
        RefGuard<search::TopDocs> part(remote->searchTop(query.get(), nullptr, DocCount));
        // Missing shards are reported by their position in the list given to the multi-searcher,
        // counted from 0.
        EXPECT_EQ(remote->getMissing(), std::vector<int32_t>{1});
        RefGuard<search::TopDocs> first(locals[0]->searchTop(query.get(), nullptr, DocCount));
        RefGuard<search::TopDocs> last(locals[2]->searchTop(query.get(), nullptr, DocCount));
        EXPECT_EQ(part->matchCount, first->matchCount + last->matchCount);
        // Document numbers keep their places while a shard is missing: the third shard still
        // begins at 45. A hit from 25 to 44 would belong to the shard that is gone.
        const int32_t* starts = remote->getStarts();
        for (int32_t i = 0; i < part->topHitCount; ++i) {
            EXPECT_TRUE(part->topHits[i].doc < starts[1] || part->topHits[i].doc >= starts[2]);
        }
    }
    // Back to strict answers, so that the searches after the restart succeed with all three shards
    // or not at all.
    remote->setPartial(false);
    const int32_t port = std::stoi(address.substr(address.rfind(':') + 1));
    // The port has to be the old one, because the remote searchable keeps its address. The new
    // process is started before the old object is destroyed; that object was stopped above, so its
    // destructor has nothing left to do.
    shards[1].reset(new ShardProcess(paths[1], port));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(searchesAgain(remote.get()));
    // The comparison with the answer from before the faults covers documents and scores, so the
    // restarted shard must serve the same index.
    RefGuard<search::TopDocs> after(remote->searchTop(query.get(), nullptr, 10));
    expectSameTop(before.get(), after.get(), "after the restart");
}

TEST_F(RemoteShardsTest, ErrorsOfTheShardsSearcherKeepTheirNumber) {
    // A document number outside the shard's index: the shard's own answer.
    RefGuard<document::Document> document(new document::Document());
    // The first shard holds 25 documents. A number past its end is an ordinary false, not an
    // exception.
    EXPECT_FALSE(remotes[0]->doc(1000, *document.get()));
    // What the protocol cannot carry is refused before any call.
    RefGuard<search::Sort> custom(
        sortOn(new search::SortField(u"year", search::SortField::ByCustom, false)));
    RefGuard<Query> query(termQuery("alpha"));
    try {
        RefGuard<search::TopFieldDocs> top(
            remotes[0]->searchSorted(query.get(), nullptr, 5, custom.get()));
        // Reached when the search did not throw, which fails the test even if the result looks
        // sensible.
        ADD_FAILURE() << "a custom sort was sent";
    } catch (const KavrelError& error) {
        EXPECT_EQ(error.number(), ErrorUnsupportedOperation);
    }
    // An error the shard's searcher raises arrives with the number the local one gives.
    int32_t localNumber = ErrorNone;
    // The local searcher sets the expectation: localNumber stays ErrorNone if it explains such a
    // document without an error, and then the remote call must not fail either.
    try {
        search::Explanation explanation;
        locals[0]->explain(query.get(), 1000, &explanation);
    } catch (const KavrelError& error) {
        localNumber = error.number();
    }
    try {
        search::Explanation explanation;
        remotes[0]->explain(query.get(), 1000, &explanation);
        // Reached when the remote call returned, which is right only if the local one did too.
        EXPECT_EQ(localNumber, ErrorNone) << "the local searcher failed, the remote one did not";
    } catch (const KavrelError& error) {
        EXPECT_EQ(error.number(), localNumber) << error.narrowMessage();
        // The number is that of the local error, and the message additionally tells which shard
        // raised it.
        EXPECT_NE(std::string(error.narrowMessage()).find("shard " + remotes[0]->getAddress()),
                  std::string::npos);
    }
}

TEST_F(RemoteShardsTest, AShardWithATokenRefusesCallsWithoutIt) {
    const std::string tokenFile = folder.file("token");
    {
        // The file ends in a newline while the token given to the client below has none, so the
        // service must not count the line end as part of the token.
        std::ofstream out(tokenFile);
        out << "s3cret-shard-token\n";
    }
    ShardProcess guarded(paths[0], 0, {"--token-file", tokenFile});
    ASSERT_FALSE(HasFatalFailure());
    RefGuard<Query> query(termQuery("alpha"));
    // No token, an unrelated one, and the right one without its last character. The last makes
    // sure a matching beginning is not enough.
    for (const char* token : {"", "wrong-token", "s3cret-shard-toke"}) {
        RemoteSearchable searcher(guarded.address());
        searcher.setToken(token);
        try {
            RefGuard<search::TopDocs> top(searcher.searchTop(query.get(), nullptr, 5));
            ADD_FAILURE() << "answered with the token '" << token << "'";
        } catch (const KavrelError& error) {
            EXPECT_EQ(error.number(), ErrorIo);
            const std::string message = error.narrowMessage();
            EXPECT_NE(message.find("shard " + guarded.address() + ": refused"), std::string::npos)
                << message;
            // Neither the shard's token nor the one that was tried may turn up in an error
            // message, which could end in a log.
            EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
        }
    }
    RemoteSearchable searcher(guarded.address());
    searcher.setToken("s3cret-shard-token");
    RefGuard<search::TopDocs> expected(locals[0]->searchTop(query.get(), nullptr, 5));
    // The same service accepts the full token after the refusals, so they left no lasting effect
    // on it.
    RefGuard<search::TopDocs> actual(searcher.searchTop(query.get(), nullptr, 5));
    expectSameTop(expected.get(), actual.get(), "with the token");
}

TEST_F(RemoteShardsTest, HandlesSearchLocalAndRemoteSearchablesTogether) {
    // A local index takes the first place and remote shards the other two, so the handles must mix
    // both kinds behind one interface and still number documents 0 to 59.
    HxIndexSearcher first(u16(paths[0]));
    HxRemoteOptions quick;
    quick.deadlineMillis = 500;
    HxRemoteSearchable second(shards[1]->address(), quick);
    HxRemoteSearchable third(shards[2]->address(), quick);
    EXPECT_EQ(third.address(), shards[2]->address());
    EXPECT_EQ(third.deadlineMillis(), 500);
    // The third shard's own count, 15, before the multi-searcher adds the offsets.
    EXPECT_EQ(third.maxDoc(), 15);
    // The handles are declared before multi and so are destroyed after it.
    HxMultiSearcher multi({&first, &second, &third});
    EXPECT_EQ(multi.maxDoc(), DocCount);
    EXPECT_FALSE(multi.partial());
    const HxTermQuery query(HxTerm(u"body", u"alpha"));
    RefGuard<Query> core(termQuery("alpha"));
    // The order of the local multi-searcher over the same three indexes (the hit list
    // scales its scores, so their ratios are compared).
    RefGuard<search::TopDocs> expected(local->searchTop(core.get(), nullptr, DocCount));
    {
        // The hits live in a block of their own and are gone before the third shard is stopped.
        HxHits hits = multi.search(query);
        ASSERT_EQ(hits.length(), expected->matchCount);
        for (int32_t i = 0; i < hits.length(); ++i) {
            EXPECT_EQ(hits.id(i), expected->topHits[i].doc) << i;
            // A common factor cancels out in the ratio: scores 2 and 1 scaled to 1 and 0.5 both
            // give 0.5 for the second hit.
            EXPECT_NEAR(hits.score(i) / hits.score(0),
                        expected->topHits[i].score / expected->topHits[0].score, 1e-6);
        }
        HxDocument document;
        ASSERT_TRUE(multi.doc(expected->topHits[0].doc, document));
        EXPECT_TRUE(multi.missing().empty());
    }
    // The third shard gone: an error naming it, or with partial answers the first two and
    // the third listed as missing.
    shards[2]->stop(SIGKILL);
    // Partial answers are off by default, as checked above, so a missing shard has to make the
    // whole search fail.
    try {
        HxHits hits = multi.search(query);
        ADD_FAILURE() << "answered without a shard";
    } catch (const KavrelError& error) {
        EXPECT_EQ(error.number(), ErrorIo);
        EXPECT_NE(std::string(error.narrowMessage()).find("shard " + third.address()),
                  std::string::npos);
    }
    multi.setPartial(true);
    // The same handle is used again after its failure and now answers with the two shards it can
    // reach.
    HxHits hits = multi.search(query);
    RefGuard<search::TopDocs> one(locals[0]->searchTop(core.get(), nullptr, DocCount));
    RefGuard<search::TopDocs> two(locals[1]->searchTop(core.get(), nullptr, DocCount));
    EXPECT_EQ(hits.length(), one->matchCount + two->matchCount);
    EXPECT_EQ(multi.missing(), std::vector<int32_t>{2});
    first.close();
}

TEST_F(RemoteShardsTest, OneIndexHoldingEveryDocumentMatchesTheSameDocuments) {
    // Each shard weights a query with its own index's statistics (document frequencies and
    // count), as a local multi-searcher's sub-searchers do, so scores (and the order by
    // score) differ from those over one index; what matches does not, nor a sort by field.
    for (const QueryCase& c : queryCases()) {
        RefGuard<Query> query(c.make());
        // With room for all 60 documents no match is cut off. A shorter list would differ here,
        // because the two sides rank by different scores.
        RefGuard<search::TopDocs> expected(whole->searchTop(query.get(), nullptr, DocCount));
        RefGuard<search::TopDocs> actual(remote->searchTop(query.get(), nullptr, DocCount));
        ASSERT_EQ(expected->matchCount, actual->matchCount) << c.name;
        ASSERT_EQ(expected->topHitCount, actual->topHitCount) << c.name;
        // Sets drop the ranking and keep what matched, the part that has to be equal.
        std::set<int32_t> expectedDocs, actualDocs;
        for (int32_t i = 0; i < expected->topHitCount; ++i) {
            expectedDocs.insert(expected->topHits[i].doc);
            actualDocs.insert(actual->topHits[i].doc);
        }
        EXPECT_EQ(expectedDocs, actualDocs) << c.name;
    }
    RefGuard<index::Term> lo(term(u"year", "1990")), hi(term(u"year", "2020"));
    RefGuard<Query> all(new search::RangeQuery(lo.get(), hi.get(), true));
    // No two documents share both title and year, so this sort leaves no ties and the order is the
    // same however the documents are spread over indexes.
    search::SortField* keys[] = {
        new search::SortField(u"title", search::SortField::ByString, false),
        new search::SortField(u"year", search::SortField::ByInt, true), nullptr};
    RefGuard<search::Sort> sort(new search::Sort(keys));
    RefGuard<search::TopFieldDocs> expected(
        whole->searchSorted(all.get(), nullptr, 25, sort.get()));
    RefGuard<search::TopFieldDocs> actual(remote->searchSorted(all.get(), nullptr, 25, sort.get()));
    ASSERT_EQ(expected->matchCount, DocCount);
    ASSERT_EQ(expected->matchCount, actual->matchCount);
    ASSERT_EQ(expected->topHitCount, actual->topHitCount);
    for (int32_t i = 0; i < expected->topHitCount; ++i) {
        EXPECT_EQ(expected->sortedDocs[i]->doc, actual->sortedDocs[i]->doc) << i;
        // Two keys were given, so each hit is expected to carry two values.
        for (int32_t k = 0; k < 2; ++k) {
            EXPECT_EQ(expected->sortedDocs[i]->sortValues[k]->compareTo(
                          actual->sortedDocs[i]->sortValues[k]),
                      0)
                << i;
        }
    }
}

// The names and modification times of the files in folder.
std::map<std::string, int64_t> folderState(const std::string& folder) {
    std::map<std::string, int64_t> state;
    // Entries of the folder itself are listed, without descending into subfolders.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The count is in the file clock's own ticks. It means little as a date but is fine for
        // telling whether a file changed between two calls.
        state[entry.path().filename().string()] =
            static_cast<int64_t>(entry.last_write_time().time_since_epoch().count());
    }
    return state;
}

TEST_F(RemoteShardsTest, AShardAnswersFromItsIndexsNewestCommitAndWritesNothing) {
    RefGuard<Query> query(termQuery("alpha"));
    RefGuard<search::TopDocs> before(remote->searchTop(query.get(), nullptr, DocCount));
    // Searching, fetching and describing leave the shard's folder as it was.
    const std::map<std::string, int64_t> untouched = folderState(paths[2]);
    {
        RefGuard<search::TopDocs> again(remotes[2]->searchTop(query.get(), nullptr, 5));
        RefGuard<document::Document> document(new document::Document());
        // Results are not looked at here; the calls matter for what they might write, such as a
        // lock or a cache file.
        remotes[2]->doc(0, *document.get());
        remotes[2]->describe();
    }
    // Comparing the maps finds files added, removed or rewritten, the last by their modification
    // time.
    EXPECT_EQ(folderState(paths[2]), untouched);

    // A writer in another process adds documents between searches, then merges the index
    // into one segment (removing the files the shard had open).
    int32_t added = 0;
    // The number added goes 4, 8 and stays 8, since the merge brings no documents. The shard is
    // asked after each step, so it has to notice three new commits in a row without a restart.
    for (const char* step : {"append", "append", "optimize"}) {
        if (std::string(step) == "append") {
            // added makes the name unique: more0.jsonl, then more4.jsonl.
            const std::string lines = folder.file("more" + std::to_string(added) + ".jsonl");
            {
                // The inner block closes the file, which writes out its buffer before the tool
                // reads it.
                std::ofstream out(lines);
                for (int32_t i = 0; i < 4; ++i) {
                    // Addition binds tighter than the stream operator, so this writes the sum: ids
                    // n0 to n3 in the first step and n4 to n7 in the second. The body holds
                    // "alpha", so each new document matches the query.
                    out << "{\"id\":\"n" << added + i << "\",\"body\":\"alpha fresh\"}\n";
                }
            }
            ASSERT_EQ(runTool({"index", paths[2], "--jsonl", lines}), 0);
            added += 4;
        } else {
            ASSERT_EQ(runTool({"optimize", paths[2]}), 0);
        }
        RefGuard<search::TopDocs> after(remotes[2]->searchTop(query.get(), nullptr, DocCount));
        // The local searcher still answers from the commit of SetUp, so its count is the base to
        // which added is applied.
        RefGuard<search::TopDocs> shardBefore(locals[2]->searchTop(query.get(), nullptr, DocCount));
        EXPECT_EQ(after->matchCount, shardBefore->matchCount + added) << step;
        // 19, 23 and 23 after the three steps.
        EXPECT_EQ(remotes[2]->maxDoc(), 15 + added) << step;
        RefGuard<search::TopDocs> total(remote->searchTop(query.get(), nullptr, DocCount));
        // The multi-searcher was built when the shard had 15 documents and must still count the
        // new ones.
        EXPECT_EQ(total->matchCount, before->matchCount + added) << step;
        // The new documents' stored fields come from the new commit.
        RefGuard<document::Document> document(new document::Document());
        // The last document: number 18 with id n3 after the first step, then 22 with id n7. The
        // merge keeps the order, so 22 is still n7 afterwards.
        ASSERT_TRUE(remotes[2]->doc(15 + added - 1, *document.get())) << step;
        EXPECT_EQ(std::u16string(document->get(u"id")), u16("n" + std::to_string(added - 1)));
    }
}

// The text of the file at path.
std::string fileText(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A self-signed certificate for 127.0.0.1 and its key; false when openssl cannot make one.
bool makeCertificate(const std::string& certificate, const std::string& key) {
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=localhost -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
        key + "' -out '" + certificate + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST_F(RemoteShardsTest, ATlsShardAnswersOnlyClientsTrustingItsCertificate) {
    // The shell's own lookup tells whether the program exists, so a machine without it skips the
    // test instead of failing it.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "openssl is missing";
    }
    const std::string certificate = folder.file("cert.pem"), key = folder.file("key.pem");
    const std::string otherCertificate = folder.file("other.pem");
    ASSERT_TRUE(makeCertificate(certificate, key));
    // A well-formed certificate of the same kind, for the same address, that the shard does not
    // use. What is wrong with it for the client below is the trust alone.
    ASSERT_TRUE(makeCertificate(otherCertificate, folder.file("other-key.pem")));
    ShardProcess secure(paths[0], 0, {"--tls-cert", certificate, "--tls-key", key});
    ASSERT_FALSE(HasFatalFailure());
    RefGuard<Query> query(termQuery("alpha"));

    RemoteOptions trusting;
    // A self-signed certificate is its own issuer, so the client trusts the shard by taking that
    // certificate as a root.
    trusting.tlsRootCertificates = fileText(certificate);
    // The first call makes the TLS connection: on a loaded machine, under the sanitizers,
    // the handshake alone passed the default deadline of 2 s.
    trusting.deadlineMillis = 20000;
    RemoteSearchable searcher(secure.address(), trusting);
    RefGuard<search::TopDocs> expected(locals[0]->searchTop(query.get(), nullptr, 10));
    RefGuard<search::TopDocs> actual(searcher.searchTop(query.get(), nullptr, 10));
    expectSameTop(expected.get(), actual.get(), "over TLS");

    // A plain client, and one trusting another certificate, are not answered.
    RemoteOptions plain;
    // These calls are expected to fail and may use their whole deadline in doing so, hence a short
    // one.
    plain.deadlineMillis = 1000;
    // Copied after the deadline was set, so both clients have it and differ in the root
    // certificates alone.
    RemoteOptions mistrusting = plain;
    mistrusting.tlsRootCertificates = fileText(otherCertificate);
    // One client speaks no TLS at all, the other does and rejects the certificate it is shown.
    // Both must end in the same kind of error.
    for (const RemoteOptions& options : {plain, mistrusting}) {
        RemoteSearchable refused(secure.address(), options);
        try {
            RefGuard<search::TopDocs> top(refused.searchTop(query.get(), nullptr, 10));
            ADD_FAILURE() << "answered a client without the shard's certificate";
        } catch (const KavrelError& error) {
            EXPECT_EQ(error.number(), ErrorIo);
            EXPECT_NE(std::string(error.narrowMessage()).find("shard " + secure.address()),
                      std::string::npos);
        }
    }
}

TEST_F(RemoteShardsTest, ARequestOverTheShardsLimitIsRefusedNotPassedOver) {
    ShardProcess limited(paths[0], 0, {"--max-request-bytes", "2000"});
    ASSERT_FALSE(HasFatalFailure());
    RemoteSearchable searcher(limited.address());
    RefGuard<Query> small(termQuery("alpha"));
    // An ordinary request fits within the limit, so the refusal below is due to the size and not
    // to the option itself.
    RefGuard<search::TopDocs> answered(searcher.searchTop(small.get(), nullptr, 5));
    EXPECT_GT(answered->matchCount, 0);
    // Some 300 clauses: far more than 2000 bytes.
    RefGuard<search::BooleanQuery> large(new search::BooleanQuery());
    // Text travels as two bytes per code unit, so "body" and "word0" take 18 bytes in a clause.
    // 300 clauses are at least 5400 bytes, well past the limit.
    for (int32_t i = 0; i < 300; ++i) {
        large->add(termQuery("word" + std::to_string(i)), true, false, false);
    }
    // The multi-searcher over one shard is there to show how it treats the refusal, which a plain
    // remote searchable could not.
    search::Searchable* only[] = {&searcher, nullptr};
    search::MultiSearcher multi(only);
    // With partial answers on, a shard that cannot be reached is left out. A refused request is
    // the caller's error and must be raised in both modes, or an oversized query would look like
    // one without matches.
    for (bool partial : {false, true}) {
        multi.setPartial(partial);
        try {
            RefGuard<search::TopDocs> top(multi.searchTop(large.get(), nullptr, 5));
            ADD_FAILURE() << "a request over the limit was answered";
        } catch (const KavrelError& error) {
            // The number differs from the ErrorIo of an unreachable shard, which lets a caller
            // tell a bad request from a lost shard.
            EXPECT_EQ(error.number(), ErrorIllegalArgument);
            EXPECT_NE(std::string(error.narrowMessage())
                          .find("shard " + limited.address() + ": the request is too large"),
                      std::string::npos)
                << error.narrowMessage();
        }
    }
    // The shard still answers.
    RefGuard<search::TopDocs> again(searcher.searchTop(small.get(), nullptr, 5));
    // The refused requests must not have harmed the service or the client's connection.
    EXPECT_EQ(again->matchCount, answered->matchCount);
}

TEST_F(RemoteShardsTest, AShardKilledDuringConcurrentSearchesFailsThemWithinTheDeadline) {
    constexpr int32_t Threads = 4;
    constexpr int32_t DeadlineMillis = 500;
    RefGuard<Query> query(termQuery("alpha"));
    // The right counts are worked out before any client starts, with and without the second shard.
    // Each answer has to equal one of the two, so a half-merged result is noticed.
    RefGuard<search::TopDocs> full(local->searchTop(query.get(), nullptr, 10));
    RefGuard<search::TopDocs> first(locals[0]->searchTop(query.get(), nullptr, 10));
    RefGuard<search::TopDocs> last(locals[2]->searchTop(query.get(), nullptr, 10));
    const int32_t withoutSecond = first->matchCount + last->matchCount;
    // Address and port are copied before the clients start, because the object behind shards[1] is
    // replaced while they run.
    const std::string address = shards[1]->address();
    const int32_t port = std::stoi(address.substr(address.rfind(':') + 1));

    std::atomic<bool> stopping{false};
    // Each search ends in exactly one of answered, partial, failed or wrong. late is counted on
    // top of that, by time alone, and recovered counts clients and not searches.
    std::atomic<int32_t> answered{0}, failed{0}, partial{0}, wrong{0}, late{0}, recovered{0};
    std::vector<std::thread> clients;
    for (int32_t t = 0; t < Threads; ++t) {
        // t is captured by value, as the loop changes it while the threads start. The rest is
        // captured by reference, so the threads must be joined before these locals go away.
        clients.emplace_back([&, t] {
            // A searchable serves one thread: each client has its own.
            std::vector<std::unique_ptr<RemoteSearchable>> own;
            for (const auto& shard : shards) {
                own.emplace_back(new RemoteSearchable(shard->address(), DeadlineMillis));
            }
            search::Searchable* list[] = {own[0].get(), own[1].get(), own[2].get(), nullptr};
            search::MultiSearcher multi(list);
            // Clients 1 and 3 accept partial answers, clients 0 and 2 do not, so both reactions to
            // the same kill are tested at once.
            multi.setPartial(t % 2 == 1);
            auto once = [&]() {
                const auto start = std::chrono::steady_clock::now();
                try {
                    RefGuard<search::TopDocs> top(multi.searchTop(query.get(), nullptr, 10));
                    // A full answer needs both signs: no shard missing and the full count. A lower
                    // count without a missing shard would be a silent loss and lands in wrong.
                    if (multi.getMissing().empty() && top->matchCount == full->matchCount) {
                        ++answered;
                    } else if (multi.getMissing() == std::vector<int32_t>{1} &&
                               top->matchCount == withoutSecond) {
                        ++partial;
                    } else {
                        ++wrong;
                    }
                } catch (const KavrelError& error) {
                    const bool named =
                        std::string(error.narrowMessage()).find("shard " + address) !=
                        std::string::npos;
                    // The conditional picks which counter to increase. An error is expected from a
                    // strict client when it names the killed shard; a client that accepts partial
                    // answers should not have thrown, so there it counts as wrong.
                    ++(error.number() == ErrorIo && named && !multi.getPartial() ? failed : wrong);
                }
                // 2000 ms in total: the deadline of 500 and 1500 more for a loaded machine.
                if (std::chrono::steady_clock::now() - start >
                    std::chrono::milliseconds(DeadlineMillis + 1500)) {
                    ++late;
                }
            };
            // The loop spans the kill and the restart, so searches fall before, during and after
            // the gap, some of them under way when the process dies.
            while (!stopping.load()) {
                once();
            }
            // Back again: full answers without restarting anything here.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // After the restart, each client gets 10 s to reach a full answer with the searchables
            // it had from the beginning.
            while (std::chrono::steady_clock::now() < until) {
                try {
                    RefGuard<search::TopDocs> top(multi.searchTop(query.get(), nullptr, 10));
                    if (multi.getMissing().empty() && top->matchCount == full->matchCount) {
                        ++recovered;
                        // A client leaves after its first full answer, so it adds at most one to
                        // recovered.
                        return;
                    }
                } catch (const KavrelError&) {
                }
                // Partial answers come here as well as errors: neither is the recovery waited for.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    // 300 ms with every shard up give the clients time for full answers, and the 500 ms after the
    // kill give them time to meet the gap. The checks for answered, and for failed or partial,
    // depend on these pauses.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shards[1]->stop(SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    shards[1].reset(new ShardProcess(paths[1], port));
    ASSERT_FALSE(HasFatalFailure());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stopping = true;
    // The counters are final once the threads have ended, and the locals they refer to are still
    // alive here.
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(late.load(), 0);
    EXPECT_GT(answered.load(), 0);
    EXPECT_GT(failed.load() + partial.load(), 0) << "no search met the killed shard";
    // Each of the four clients has to have recovered; one that stayed broken would lower the sum.
    EXPECT_EQ(recovered.load(), Threads);
}

TEST_F(RemoteShardsTest, SnippetsAreCutOnTheShardAsOverALocalReader) {
    RefGuard<Query> query(termQuery("alpha"));
    RefGuard<search::TopDocs> top(locals[0]->searchTop(query.get(), nullptr, 3));
    ASSERT_GT(top->topHitCount, 0);
    // A field with a match, a field without one, and a field no document has. The shard must
    // report an outcome for each of them.
    const std::vector<std::u16string> fields{u"body", u"id", u"nothing"};
    SnippetSettings settings;
    // A small size cuts the short bodies into pieces, so fragment limits and offsets matter even
    // in texts of six words.
    settings.fragmentSize = 12;
    settings.maxFragments = 2;
    settings.markOpen = u"<<";
    settings.markClose = u">>";
    settings.escapeHtml = false;
    // The tool's shard analyses stored text with the standard analyzer (no record of its own
    // here); on these words it splits as the whitespace one the index was written with.
    analysis::standard::StandardAnalyzer analyzer;
    // This name hides the fixture's multi-searcher of the same name for the rest of the test. The
    // settings are repeated on it below, so a setting added to the remote side has to be added
    // here too.
    search::Highlighter local(query.get(), locals[0]->getReader(), &analyzer);
    local.setFragmentSize(settings.fragmentSize);
    local.setMaxFragments(settings.maxFragments);
    local.setMarkers(settings.markOpen, settings.markClose);
    local.setEscapeHtml(false);
    for (int32_t i = 0; i < top->topHitCount; ++i) {
        const int32_t doc = top->topHits[i].doc;
        const std::vector<RemoteSnippet> cut =
            remotes[0]->highlight(query.get(), doc, fields, settings);
        // The reply has one entry per requested field, in the order asked, which is what lets the
        // loop pair cut[f] with fields[f].
        ASSERT_EQ(cut.size(), fields.size());
        EXPECT_EQ(cut[0].outcome, search::Highlighter::Matched);
        for (size_t f = 0; f < fields.size(); ++f) {
            std::vector<search::HighlightFragment> expected;
            // The call fills expected as well as returning the outcome, so it must come before the
            // sizes are compared.
            EXPECT_EQ(cut[f].outcome, local.fragments(doc, fields[f].c_str(), expected));
            ASSERT_EQ(cut[f].fragments.size(), expected.size());
            for (size_t k = 0; k < expected.size(); ++k) {
                const search::HighlightFragment& a = cut[f].fragments[k];
                EXPECT_EQ(a.text, expected[k].text);
                EXPECT_EQ(a.spans, expected[k].spans);
                EXPECT_EQ(a.startOffset, expected[k].startOffset);
                EXPECT_DOUBLE_EQ(a.score, expected[k].score);
                // The shard sends the marked text ready made, fragment by fragment, so it is
                // compared with the local marking of that one fragment.
                EXPECT_EQ(cut[f].marked[k], local.markedText({expected[k]}));
            }
        }
    }
    // A service given no analyzer cuts none.
    ShardServer bare(locals[0].get(), "127.0.0.1:0");
    RemoteSearchable plain("127.0.0.1:" + std::to_string(bare.getPort()));
    try {
        plain.highlight(query.get(), top->topHits[0].doc, fields, settings);
        // The query and the document are those that worked above, so the missing analyzer is the
        // only difference.
        ADD_FAILURE() << "snippets without the index's analyzer";
    } catch (const KavrelError& error) {
        EXPECT_EQ(error.number(), ErrorUnsupportedOperation);
    }
}

// Requests no remote searchable sends, made by hand: each is refused with an error, the
// shard lives on and answers the next request as before.
TEST_F(RemoteShardsTest, MalformedRequestsAreRefusedAndTheShardServesOn) {
    // The generated stub goes around RemoteSearchable, which would reject or could not even
    // express most of these requests.
    std::unique_ptr<Shard::Stub> stub = Shard::NewStub(
        grpc::CreateChannel(shards[0]->address(), grpc::InsecureChannelCredentials()));
    // Converts to the wire's form of text, so that a case is malformed in its intended way and not
    // in its strings.
    auto text = [](const std::string& t) { return wire::fromText(u16(t).c_str()); };
    auto setTerm = [&](TermMsg* msg, const std::string& field, const std::string& word) {
        msg->set_field(text(field));
        msg->set_text(text(word));
    };
    struct Case {
        const char* name;
        std::function<void(SearchRequest&)> make;
    };
    const std::vector<Case> cases = {
        {"no query", [](SearchRequest&) {}},
        {"a query of no kind", [](SearchRequest& r) { r.mutable_query()->set_boost(1); }},
        {"half a code unit",
         [](SearchRequest& r) {
             // Text is sent as two-byte units. One byte and three bytes both leave half a unit
             // over.
             r.mutable_query()->mutable_term()->set_field("b");
             r.mutable_query()->mutable_term()->set_text("abc");
         }},
        {"a phrase with fewer offsets than terms",
         [&](SearchRequest& r) {
             PhraseMsg* phrase = r.mutable_query()->mutable_phrase();
             setTerm(phrase->add_terms(), "body", "alpha");
             setTerm(phrase->add_terms(), "body", "beta");
             // Two terms and one offset: a reader trusting the number of terms would run past the
             // end of the offsets.
             phrase->add_offsets(0);
         }},
        {"a range without bounds", [](SearchRequest& r) { r.mutable_query()->mutable_range(); }},
        {"a fuzzy similarity past 1",
         [&](SearchRequest& r) {
             FuzzyMsg* fuzzy = r.mutable_query()->mutable_fuzzy();
             setTerm(fuzzy->mutable_term(), "body", "alpha");
             fuzzy->set_min_similarity(2);
         }},
        {"more clauses than allowed",
         [&](SearchRequest& r) {
             // The count must stay above the number of clauses the shard accepts, or this case
             // stops testing that limit.
             for (int32_t i = 0; i < 1100; ++i) {
                 setTerm(r.mutable_query()
                             ->mutable_boolean()
                             ->add_clauses()
                             ->mutable_query()
                             ->mutable_term(),
                         "body", "w" + std::to_string(i));
             }
         }},
        {"a negative count",
         [&](SearchRequest& r) {
             // The query is valid here and in the case after it, so the error has to come from the
             // count or the sort key and not from the query.
             setTerm(r.mutable_query()->mutable_term(), "body", "alpha");
             r.set_count(-1);
         }},
        {"a sort of no known type",
         [&](SearchRequest& r) {
             setTerm(r.mutable_query()->mutable_term(), "body", "alpha");
             r.set_count(5);
             r.set_sorted(true);
             SortFieldMsg* key = r.add_sort();
             key->set_field(text("year"));
             key->set_type(99);
         }},
    };
    for (const Case& c : cases) {
        SearchRequest request;
        c.make(request);
        SearchReply reply;
        grpc::ClientContext context;
        // The deadline turns a shard that hangs on a request into a failed test instead of a test
        // that does not end.
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
        const grpc::Status status = stub->Search(&context, request, &reply);
        EXPECT_FALSE(status.ok()) << c.name;
        // UNAVAILABLE is what gRPC gives when the connection is lost or refused. It would mean the
        // shard had died of the request instead of refusing it.
        EXPECT_NE(status.error_code(), grpc::StatusCode::UNAVAILABLE) << c.name;
    }
    // A query nested deeper than a message may be: refused as it is read.
    {
        SearchRequest request;
        QueryMsg* at = request.mutable_query();
        for (int32_t depth = 0; depth < 5000; ++depth) {
            // Each turn nests three messages: a boolean, its clause and the clause's query. After
            // 5000 turns the innermost query lies some 15000 levels deep, far past protobuf's
            // default nesting limit.
            at = at->mutable_boolean()->add_clauses()->mutable_query();
        }
        setTerm(at->mutable_term(), "body", "alpha");
        SearchReply reply;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
        // Any failure will do here, since the message does not get as far as the search. That the
        // shard survived is shown by the requests that follow.
        EXPECT_FALSE(stub->Search(&context, request, &reply).ok());
    }
    // Far more hits asked than the shard holds: every match, without a table of that size.
    RefGuard<Query> query(termQuery("alpha"));
    RefGuard<search::TopDocs> all(locals[0]->searchTop(query.get(), nullptr, DocCount));
    // Both result paths are tried, as a search with a sort and one without collect their hits
    // separately on the way to the reply.
    for (bool sorted : {false, true}) {
        SearchRequest request;
        setTerm(request.mutable_query()->mutable_term(), "body", "alpha");
        request.mutable_query()->set_boost(1);
        // A table sized by this count would need gigabytes, so the shard has to size its
        // collection by what its index holds.
        request.set_count(std::numeric_limits<int32_t>::max());
        request.set_sorted(sorted);
        SearchReply reply;
        grpc::ClientContext context;
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
        const grpc::Status status = stub->Search(&context, request, &reply);
        ASSERT_TRUE(status.ok()) << status.error_message();
        EXPECT_EQ(reply.match_count(), all->matchCount);
        // The local search asked for 60 hits of a 25-document shard, so its hit count is the full
        // number of matches.
        EXPECT_EQ(reply.hits_size(), all->topHitCount);
    }
    RefGuard<search::TopDocs> expected(locals[0]->searchTop(query.get(), nullptr, 10));
    // The comparison uses the ordinary client again, on the process that received all the requests
    // above.
    RefGuard<search::TopDocs> actual(remotes[0]->searchTop(query.get(), nullptr, 10));
    expectSameTop(expected.get(), actual.get(), "after the malformed requests");
}

}  // namespace
}  // namespace remote
}  // namespace vornix
