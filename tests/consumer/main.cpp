// A host program built against an installed copy of the library.
#include <vornix/vornix.h>

#include <cstdio>

int main() {
    try {
        throw KavrelError(ErrorIo, "read past EOF");
    } catch (const KavrelError& e) {
        std::printf("%d %s\n", e.number(), e.narrowMessage());
        return e.number() == ErrorIo ? 0 : 1;
    }
}
