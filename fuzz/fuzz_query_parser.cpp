// Fuzzes the query parser: the first input byte chooses the analyzer, the operator mode and
// how the rest becomes text (one code unit per byte, or UTF-16LE pairs). A text that parses
// is turned into its text form and run, with an explanation of its best hit, against a
// small index.
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzIndex.h"
#include "vornix/analysis/KeywordAnalyzer.h"
#include "vornix/analysis/SimpleAnalyzer.h"
#include "vornix/analysis/StopAnalyzer.h"
#include "vornix/analysis/WhitespaceAnalyzer.h"
#include "vornix/analysis/standard/StandardAnalyzer.h"
#include "vornix/queryparser/QueryParser.h"
#include "vornix/search/Explanation.h"
#include "vornix/search/IndexSearcher.h"
#include "vornix/search/Query.h"
#include "vornix/search/TopDocs.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/RefGuard.h"

using vornix::RefGuard;
using vornix::search::Query;

namespace {

vornix::store::RAMDirectory* directory = nullptr;
vornix::index::IndexReader* reader = nullptr;
vornix::analysis::Analyzer* analyzers[5];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    directory = new vornix::store::RAMDirectory();
    vornix::fuzz::buildSmallIndex(directory, false);
    reader = vornix::index::IndexReader::open(directory);
    analyzers[0] = new vornix::analysis::standard::StandardAnalyzer();
    analyzers[1] = new vornix::analysis::WhitespaceAnalyzer();
    analyzers[2] = new vornix::analysis::SimpleAnalyzer();
    analyzers[3] = new vornix::analysis::StopAnalyzer();
    analyzers[4] = new vornix::analysis::KeywordAnalyzer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) {
        return 0;
    }
    const uint8_t mode = data[0];
    std::u16string text;
    if ((mode & 0x80) != 0) {
        for (size_t i = 1; i + 1 < size; i += 2) {
            text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
        }
    } else {
        for (size_t i = 1; i < size; ++i) {
            text.push_back(static_cast<char16_t>(data[i]));
        }
    }

    vornix::queryParser::QueryParser parser(u"body", analyzers[(mode & 0x7F) % 5]);
    parser.setOperator((mode & 0x40) != 0 ? vornix::queryParser::OperatorAnd
                                          : vornix::queryParser::OperatorOr);
    Query* parsed = nullptr;
    try {
        parsed = parser.parse(text.c_str());
    } catch (const KavrelError&) {
        return 0;
    }
    RefGuard<Query> query(parsed);
    if (parsed == nullptr) {
        return 0;
    }
    delete[] parsed->toString(u"body");
    delete[] parsed->toString();
    try {
        vornix::search::IndexSearcher searcher(reader);
        RefGuard<vornix::search::TopDocs> top(searcher.searchTop(parsed, nullptr, 5));
        if (top->topHitCount > 0) {
            vornix::search::Explanation explanation;
            searcher.explain(parsed, top->topHits[0].doc, &explanation);
            delete[] explanation.toText();
        }
    } catch (const KavrelError& e) {
        // The clause limit may stop a wide expansion, and the windowed scorer takes at
        // most 32 required or prohibited clauses; nothing else may fail.
        if (e.number() != ErrorTooManyClauses && e.number() != ErrorOutOfBounds) {
            throw;
        }
    }
    return 0;
}
