// A host program built against an installed copy of the library.
#include <vornix/vornix.h>

#include <cstdio>
#include <string>

int main() {
    try {
        HxStandardAnalyzer analyzer;
        HxStringReader text(u"The U.S.A. met AT&T at 10.0.0.1");
        HxTokenStream tokens = analyzer.tokenStream(u"body", text);
        HxToken token;
        std::string seen;
        while (tokens.next(token)) {
            std::printf("%s (%d,%d) %s\n", hxToUtf8(token.termText()).c_str(),
                        token.startOffset(), token.endOffset(), hxToUtf8(token.type()).c_str());
            seen += hxToUtf8(token.termText()) + " ";
        }
        tokens.close();
        if (seen != "usa met at&t 10.0.0.1 ") {
            return 1;
        }
        throw KavrelError(ErrorIo, "read past EOF");
    } catch (const KavrelError& e) {
        std::printf("%d %s\n", e.number(), e.narrowMessage());
        return e.number() == ErrorIo ? 0 : 1;
    }
}
