#!/usr/bin/env bash
# Searches one corpus with vornix, Xapian and SQLite FTS5 side by side and prints the ratios.
#
#   bench/run-search.sh [--corpus FILE.jsonl] [--per-class N] [--repeats N] [--seed N]
#                       [--cpu N] [--reuse]
#
# Indexes the corpus once per engine with the same letters-only analysis (vornix with the
# tool at its defaults, then an optimized copy; the peers with bench/peers/letter-index),
# draws a seeded query set (N queries in each of nine classes, default 60), and runs every
# engine over it in one process pinned to one CPU (taskset; default the last one), the
# engines interleaved query by query. Hit counts must agree on every query. --reuse keeps
# indexes already built in bench/work/. Writes the tables to bench/work/search-results.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="$here/work"
corpus=""
perClass=60
repeats=5
seed=18
cpu=$(($(nproc) - 1))
reuse=0
while (($# > 0)); do
    case "$1" in
    --corpus) corpus="$2"; shift 2 ;;
    --per-class) perClass="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    --reuse) reuse=1; shift ;;
    -h | --help)
        sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "usage: $0 [--corpus FILE.jsonl] [--per-class N] [--repeats N] [--seed N] [--cpu N] [--reuse]" >&2
        exit 1
        ;;
    esac
done

source "$root/scripts/deps.sh"
vornix_install_deps libxapian-dev libsqlite3-dev nlohmann-json3-dev libcli11-dev util-linux

if [[ -z "$corpus" ]]; then
    "$here/setup-corpus.sh"
    corpus="$here/corpus/corpus.jsonl"
fi
[[ -f "$corpus" ]] || {
    echo "no corpus at $corpus" >&2
    exit 1
}

mkdir -p "$work"
echo "building the peers and the tool" >&2
cmake -S "$here/peers" -B "$work/peers-build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/peers-build" -j8 --target letter-index peer-search >/dev/null
cmake -S "$root" -B "$work/vornix-build" -DCMAKE_BUILD_TYPE=Release -DVORNIX_BUILD_TESTS=OFF \
    -DVORNIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$work/vornix-build" -j8 --target vornix-cli >/dev/null
vornix="$work/vornix-build/tools/vornix"
peers="$work/peers-build"

# build NAME COMMAND...: runs an indexing command unless --reuse finds its index.
build() {
    local index="$1"
    shift
    if ((reuse)) && [[ -e "$index" ]]; then
        return
    fi
    rm -rf "$index"
    echo "indexing: $*" >&2
    "$@" >"$index.log" 2>&1 || {
        tail -5 "$index.log" >&2
        exit 1
    }
}
build "$work/search-xapian" "$peers/letter-index" xapian "$corpus" "$work/search-xapian"
build "$work/search-fts5.db" "$peers/letter-index" fts5 "$corpus" "$work/search-fts5.db"
# The whole text of each field, as the peers hold it; the tool's defaults otherwise.
build "$work/search-vornix" "$vornix" index --create --no-store --keyword id --analyzer simple \
    --max-field-length 0 "$work/search-vornix" --jsonl "$corpus"
if ! ((reuse)) || [[ ! -e "$work/search-vornix-optimized" ]]; then
    rm -rf "$work/search-vornix-optimized"
    cp -r "$work/search-vornix" "$work/search-vornix-optimized"
    "$vornix" optimize "$work/search-vornix-optimized" >/dev/null
fi

queries="$work/search-queries.tsv"
"$peers/peer-search" queries "$work/search-vornix" "$corpus" "$seed" "$perClass" >"$queries"

out="$work/search-results.md"
{
    echo "Corpus: $corpus, $(wc -l <"$corpus") lines; $(wc -l <"$queries") queries (seed $seed)," \
        "$repeats timed repeats after one warm-up pass, CPU $cpu"
    echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
    for index in search-vornix search-vornix-optimized; do
        segments=$("$vornix" info "$work/$index" | awk '/^segments: / {print $2}')
        echo
        echo "vornix index $index: $segments segments"
        echo
        taskset -c "$cpu" "$peers/peer-search" run --queries "$queries" --repeats "$repeats" \
            --xapian "$work/search-xapian" --vornix "$work/$index" --fts5 "$work/search-fts5.db" \
            --dump "$work/$index.queries.tsv"
    done
} >"$out"
cat "$out"
