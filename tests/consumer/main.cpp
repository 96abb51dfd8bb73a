// A host program built against an installed copy of the library: it tokenizes, writes a
// small index in the folder given as its argument, searches it through the handles and
// the core, and catches a core error. Exit status 0 when every step gives what it should.
#include <cstdio>
#include <string>
#include <vornix/core.h>
#include <vornix/vornix.h>

namespace {

bool tokenizes() {
    HxStandardAnalyzer analyzer;
    HxStringReader text(u"The U.S.A. met AT&T at 10.0.0.1");
    HxTokenStream tokens = analyzer.tokenStream(u"body", text);
    HxToken token;
    std::string seen;
    while (tokens.next(token)) {
        seen += hxToUtf8(token.termText()) + " ";
    }
    tokens.close();
    std::printf("tokens: %s\n", seen.c_str());
    return seen == "usa met at&t 10.0.0.1 ";
}

bool indexesAndSearches(const std::string& folder) {
    HxString path = hxFromUtf8(folder);
    HxStandardAnalyzer analyzer;
    HxIndexWriter writer(path, analyzer, true);
    const char* texts[] = {"a shared library for hosts", "static archives link whole"};
    for (const char* text : texts) {
        HxDocument doc;
        doc.add(
            new HxField(u"body", hxFromUtf8(text), HxField::StoreYes | HxField::IndexTokenized));
        writer.addDocument(doc, analyzer);
    }
    writer.close();

    HxIndexSearcher searcher(path);
    HxQuery* query = HxQueryParser::parse(u"library OR archives", u"body", analyzer);
    HxHits hits = searcher.search(*query);
    delete query;
    std::printf("hits: %d\n", hits.length());
    bool found = hits.length() == 2;

    // The core classes behind the handles are reachable too.
    vornix::index::Term* term = new vornix::index::Term(u"body", u"hosts");
    int32_t frequency = searcher.getReader().coreReader()->docFreq(term);
    vornix::releaseRef(term);
    searcher.close();
    std::printf("docFreq(hosts): %d\n", frequency);
    return found && frequency == 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer FOLDER\n");
        return 1;
    }
    if (!tokenizes() || !indexesAndSearches(argv[1])) {
        return 1;
    }
    try {
        HxIndexSearcher missing(hxFromUtf8(std::string(argv[1]) + "/missing"));
        return 1;
    } catch (const KavrelError& e) {
        std::printf("error %d: %s\n", e.number(), e.narrowMessage());
        return e.number() == ErrorIo ? 0 : 1;
    }
}
