// The cost of searching shards in other processes: the benchmark queries over three shard
// services on loopback against a local multi-searcher over the same three indexes.
//
//   vornix_remote_bench --queries FILE.tsv --index DIR,DIR,DIR --remote ADDR,ADDR,ADDR
//                       [--repeats N]
//   vornix_remote_bench --queries FILE.tsv --index DIR,DIR,DIR --in-process [--repeats N]
//
// --in-process serves each index from a shard server of this process (on a loopback port,
// over its own searcher), to tell the cost of the calls from that of another process.
// FILE.tsv holds one query a line, its class and its words (tab-separated; the form
// bench/peers' `peer-search queries` writes). Each query is parsed once over "title" and
// "body" with the simple analyzer and run for its top 10 by the local multi-searcher and by
// the remote one, the two alternating (which goes first turns each repeat), after one
// warm-up pass. A hit count that differs stops the run with status 3. Prints per class and
// over all queries the median of each query's median time, local and remote, and of each
// query's median remote overhead (remote minus local in the same repeat); the spread is
// the range over repeats of the median overhead over all queries. Also the bare round trip
// of one call (maxDoc) to the first shard.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "peers/QueryFile.h"
#include "vornix/analysis/SimpleAnalyzer.h"
#include "vornix/handles/HxString.h"
#include "vornix/queryparser/MultiFieldQueryParser.h"
#include "vornix/remote/RemoteSearchable.h"
#include "vornix/remote/ShardServer.h"
#include "vornix/search/BooleanQuery.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/MultiSearcher.h"
#include "vornix/search/Query.h"
#include "vornix/search/TopDocs.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

namespace {

using Clock = std::chrono::steady_clock;

struct BenchQuery {
    std::string kind;
    std::string text;
    vornix::search::Query* query = nullptr;
    std::vector<double> localMicros, remoteMicros, overheadMicros;
};

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (!item.empty()) {
            items.push_back(item);
        }
    }
    return items;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * double(values.size())))];
}

// Microseconds one top-10 search takes; its hit count into count. Each search gets a copy
// of the query, as a shard gets a query of its own from each request: nothing one search
// leaves on a query object helps the next.
double timeSearch(vornix::search::Searchable& searcher, vornix::search::Query* query,
                  int32_t& count) {
    vornix::RefGuard<vornix::search::Query> fresh(query->copy());
    const auto start = Clock::now();
    vornix::RefGuard<vornix::search::TopDocs> top(searcher.searchTop(fresh.get(), nullptr, 10));
    const auto end = Clock::now();
    count = top->matchCount;
    return std::chrono::duration<double, std::micro>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string queriesPath;
    std::vector<std::string> indexes;
    std::vector<std::string> addresses;
    int repeats = 5;
    bool inProcess = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << a << " needs a value\n";
                std::exit(1);
            }
            return argv[++i];
        };
        if (a == "--queries") {
            queriesPath = value();
        } else if (a == "--index") {
            indexes = splitList(value());
        } else if (a == "--remote") {
            addresses = splitList(value());
        } else if (a == "--in-process") {
            inProcess = true;
        } else if (a == "--repeats") {
            repeats = std::max(1, std::atoi(value().c_str()));
        } else {
            std::cerr << "unknown option " << a << "\n";
            return 1;
        }
    }
    if (queriesPath.empty() || indexes.empty() ||
        (!inProcess && indexes.size() != addresses.size())) {
        std::cerr << "usage: vornix_remote_bench --queries FILE --index DIR,... --remote "
                     "ADDR,... (as many) [--repeats N]\n";
        return 1;
    }
    try {
        vornix::search::BooleanQuery::setMaxClauseCount(1u << 20);
        std::vector<std::unique_ptr<vornix::search::IndexSearcher>> locals;
        std::vector<std::unique_ptr<vornix::remote::RemoteSearchable>> remotes;
        std::vector<vornix::search::Searchable*> localList, remoteList;
        std::vector<std::unique_ptr<vornix::remote::ShardServer>> servers;
        if (inProcess) {
            addresses.clear();
            for (const std::string& index : indexes) {
                servers.emplace_back(new vornix::remote::ShardServer(index, "127.0.0.1:0"));
                addresses.push_back("127.0.0.1:" + std::to_string(servers.back()->getPort()));
            }
        }
        for (size_t i = 0; i < indexes.size(); ++i) {
            locals.emplace_back(new vornix::search::IndexSearcher(hxFromUtf8(indexes[i])));
            remotes.emplace_back(new vornix::remote::RemoteSearchable(addresses[i], 10000));
            localList.push_back(locals.back().get());
            remoteList.push_back(remotes.back().get());
        }
        localList.push_back(nullptr);
        remoteList.push_back(nullptr);
        vornix::search::MultiSearcher local(localList.data());
        vornix::search::MultiSearcher remote(remoteList.data());

        vornix::analysis::SimpleAnalyzer analyzer;
        const TCHAR* fields[] = {u"title", u"body", nullptr};
        vornix::queryParser::MultiFieldQueryParser parser(fields, &analyzer);
        std::vector<BenchQuery> queries;
        for (const benchqueries::Query& read : benchqueries::readQueryFile(queriesPath)) {
            BenchQuery q;
            q.kind = read.kind;
            q.text = benchqueries::vornixQueryText(read);
            q.query = parser.parse(hxFromUtf8(q.text).c_str());
            if (q.query != nullptr) {
                queries.push_back(std::move(q));
            }
        }
        if (queries.empty()) {
            std::cerr << "no queries in " << queriesPath << "\n";
            return 1;
        }

        // The bare round trip: one small call to the first shard.
        std::vector<double> roundTrips;
        for (int i = 0; i < 2000; ++i) {
            const auto start = Clock::now();
            remotes[0]->maxDoc();
            roundTrips.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }

        std::vector<std::vector<double>> repeatOverheads(static_cast<size_t>(repeats));
        for (int pass = -1; pass < repeats; ++pass) {
            for (BenchQuery& q : queries) {
                int32_t localCount = 0, remoteCount = 0;
                double localMicros = 0, remoteMicros = 0;
                if ((pass + 1) % 2 == 0) {
                    localMicros = timeSearch(local, q.query, localCount);
                    remoteMicros = timeSearch(remote, q.query, remoteCount);
                } else {
                    remoteMicros = timeSearch(remote, q.query, remoteCount);
                    localMicros = timeSearch(local, q.query, localCount);
                }
                if (localCount != remoteCount) {
                    std::cerr << "hit counts differ for " << q.text << ": local " << localCount
                              << ", remote " << remoteCount << "\n";
                    return 3;
                }
                if (pass < 0) {
                    continue;
                }
                q.localMicros.push_back(localMicros);
                q.remoteMicros.push_back(remoteMicros);
                q.overheadMicros.push_back(remoteMicros - localMicros);
                repeatOverheads[size_t(pass)].push_back(remoteMicros - localMicros);
            }
        }

        std::printf("%zu shards, %zu queries, %d repeats after a warm-up pass\n", indexes.size(),
                    queries.size(), repeats);
        std::printf("bare round trip (maxDoc of one shard): p50 %.0f us, p90 %.0f us\n\n",
                    percentile(roundTrips, 0.5), percentile(roundTrips, 0.9));
        std::printf(
            "| class | queries | local p50 us | remote p50 us | overhead p50 us |"
            " overhead p90 us |\n|---|---|---|---|---|---|\n");
        std::map<std::string, std::vector<const BenchQuery*>> byClass;
        std::vector<std::string> order;
        for (const BenchQuery& q : queries) {
            if (byClass[q.kind].empty()) {
                order.push_back(q.kind);
            }
            byClass[q.kind].push_back(&q);
        }
        order.push_back("all");
        for (const BenchQuery& q : queries) {
            byClass["all"].push_back(&q);
        }
        for (const std::string& kind : order) {
            std::vector<double> localMedians, remoteMedians, overheadMedians;
            for (const BenchQuery* q : byClass[kind]) {
                localMedians.push_back(median(q->localMicros));
                remoteMedians.push_back(median(q->remoteMicros));
                overheadMedians.push_back(median(q->overheadMicros));
            }
            std::printf("| %s | %zu | %.0f | %.0f | %.0f | %.0f |\n", kind.c_str(),
                        byClass[kind].size(), median(localMedians), median(remoteMedians),
                        median(overheadMedians), percentile(overheadMedians, 0.9));
        }
        std::vector<double> perRepeat;
        for (const auto& overheads : repeatOverheads) {
            perRepeat.push_back(median(overheads));
        }
        std::printf("\nmedian overhead over all queries, per repeat: %.0f-%.0f us\n",
                    *std::min_element(perRepeat.begin(), perRepeat.end()),
                    *std::max_element(perRepeat.begin(), perRepeat.end()));
        for (BenchQuery& q : queries) {
            vornix::releaseRef(q.query);
        }
        for (auto& searcher : locals) {
            searcher->close();
        }
        remotes.clear();
        servers.clear();
    } catch (const KavrelError& e) {
        std::cerr << "error " << e.number() << ": " << e.narrowMessage() << "\n";
        return 2;
    }
    return 0;
}
