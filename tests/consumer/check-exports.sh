#!/usr/bin/env bash
# Checks what the installed shared library shows hosts: its soname, the public classes, and
# nothing of the internal classes, the tool or the test support.
# Usage: check-exports.sh SOURCE_DIR PREFIX VERSION
set -euo pipefail
SOURCE=$1
PREFIX=$2
VERSION=$3
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
LIB=$(find "$PREFIX" -name "libvornix.so.$VERSION" | head -n 1)
[[ -n $LIB ]] || fail "no libvornix.so.$VERSION under $PREFIX"
SONAME=$(readelf -d "$LIB" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $SONAME == "libvornix.so.${VERSION%%.*}" ]] || fail "soname is '$SONAME'"
[[ $(readlink "$(dirname "$LIB")/$SONAME") == "libvornix.so.$VERSION" ]] ||
    fail "$SONAME does not link to libvornix.so.$VERSION"

SYMBOLS=$(mktemp)
trap 'rm -f "$SYMBOLS"' EXIT
nm -D --defined-only -C "$LIB" | cut -d' ' -f3- >"$SYMBOLS"

# What a host calls is there: handles, core classes, their type information.
for wanted in 'HxIndexWriter::addDocument(' 'HxIndexSearcher::HxIndexSearcher(' 'hxToUtf8(' \
    'vornix::index::IndexWriter::addDocument(' 'vornix::search::IndexSearcher::IndexSearcher(' \
    'vornix::store::FSDirectory::getDirectory(' 'typeinfo for KavrelError' \
    'vtable for vornix::search::Filter' 'vornix::queryParser::QueryParser::parse('; do
    grep -qF -- "$wanted" "$SYMBOLS" || fail "not exported: $wanted"
done

# Every class a public header defines at namespace scope is marked for export (class
# templates excepted: a host instantiates its own).
UNMARKED=$(cd "$PREFIX/include" && find vornix -name '*.h' -print0 | xargs -0 awk '
    /^(class|struct) [A-Za-z_]/ && !/;[[:space:]]*$/ && previous !~ /^template/ &&
        !/VORNIX_API/ { print FILENAME ": " $0 }
    NF { previous = $0 }' | sort)
[[ -z $UNMARKED ]] || fail "classes of public headers without VORNIX_API (vornix/util/Export.h):
$UNMARKED"

# Classes of the headers that are not installed, of the tool and of the test support.
INSTALLED=$(cd "$PREFIX/include" && find vornix -name '*.h' | sort)
HIDDEN_HEADERS=()
while read -r header; do
    if ! grep -qxF "$header" <<<"$INSTALLED"; then
        HIDDEN_HEADERS+=("$SOURCE/src/$header")
    fi
done < <(cd "$SOURCE/src" && find vornix -name '*.h' | sort)
HIDDEN_HEADERS+=("$SOURCE"/tools/*.h "$SOURCE"/tests/support/*.h)
class_names() {
    grep -hoE '^(class|struct)( VORNIX_API)? [A-Z][A-Za-z0-9_]*' "$@" | awk '{print $NF}' | sort -u
}
# A name that a public header also declares (in another namespace) is left to the
# namespace check below.
CLASSES=$(comm -23 <(class_names "${HIDDEN_HEADERS[@]}") \
    <(cd "$PREFIX/include" && class_names $(find vornix -name '*.h')))
[[ -n $CLASSES ]] || fail "found no internal classes to look for"
LEAKS=$(grep -E "(^|[^A-Za-z0-9_:]|vornix::([a-z][A-Za-z]*::)*)($(paste -sd'|' <<<"$CLASSES"))::" "$SYMBOLS" || true)
LEAKS=$(grep -E "vornix::(tool|test|testsupport)::" "$SYMBOLS"; echo "$LEAKS")
LEAKS=$(sed '/^$/d' <<<"$LEAKS")
if [[ -n $LEAKS ]]; then
    echo "$LEAKS" | head -n 20 >&2
    fail "internal symbols exported ($(wc -l <<<"$LEAKS"))"
fi
echo "libvornix: soname $SONAME, $(wc -l <"$SYMBOLS") symbols exported, none internal"
