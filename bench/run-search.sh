#!/usr/bin/env bash
# Searches one corpus with vornix, Xapian and SQLite FTS5 side by side and prints the ratios.
#
#   bench/run-search.sh [--corpus FILE.jsonl] [--per-class N] [--repeats N] [--seed N]
#                       [--cpu N] [--segments N,N...] [--reuse]
#
# Indexes the corpus once per engine with the same letters-only analysis (the peers with
# bench/peers/letter-index; vornix with the tool at its defaults, searched as they leave it
# and optimized into one segment if they leave more, and once more for each other count of
# --segments (default 1,24), with as many buffered documents a segment and no merging),
# draws a seeded query set (N queries in each of nine classes, default 60), and runs the
# engines over it in one process pinned to one CPU (taskset; default the last one),
# interleaved query by query: all three on the one-segment index, vornix and Xapian on the
# others. Hit counts must agree on every query.
# --reuse keeps indexes already built in bench/work/. Writes bench/work/search-results.md.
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
segments=1,24
while (($# > 0)); do
    case "$1" in
    --corpus) corpus="$2"; shift 2 ;;
    --per-class) perClass="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    --segments) segments="$2"; shift 2 ;;
    --reuse) reuse=1; shift ;;
    -h | --help)
        sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "usage: $0 [--corpus FILE.jsonl] [--per-class N] [--repeats N] [--seed N] [--cpu N] [--segments N,N...] [--reuse]" >&2
        exit 1
        ;;
    esac
done

source "$root/scripts/deps.sh"
vornix_install_deps libxapian-dev libsqlite3-dev nlohmann-json3-dev libcli11-dev util-linux

# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"
bench_require_corpus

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
docs=$(grep -c . "$corpus")
IFS=',' read -r -a counts <<<"$segments"
for n in "${counts[@]}"; do
    index="$work/search-vornix-s$n"
    if ((n == 1)); then
        build "$index" "$vornix" index --create --no-store --keyword id --analyzer simple \
            --max-field-length 0 "$index" --jsonl "$corpus"
        # What the defaults leave, kept for the report before optimizing it into one.
        if [[ ! -e "$index.default-segments" ]] || ((!reuse)); then
            "$vornix" info "$index" | awk '/^segments: / {print $2}' >"$index.default-segments"
        fi
        if [[ $(cat "$index.default-segments") != 1 ]]; then
            # Searched as it is too: what a user of the tool's defaults has.
            if ((!reuse)) || [[ ! -e "$work/search-vornix-defaults" ]]; then
                rm -rf "$work/search-vornix-defaults"
                cp -r "$index" "$work/search-vornix-defaults"
            fi
            "$vornix" optimize "$index" >/dev/null
        fi
    else
        build "$index" "$vornix" index --create --no-store --keyword id --analyzer simple \
            --max-field-length 0 --max-buffered-docs $(((docs + n - 1) / n)) --merge-factor 1000 \
            "$index" --jsonl "$corpus"
    fi
done

queries="$work/search-queries.tsv"
"$peers/peer-search" queries "$work/search-vornix-s${counts[0]}" "$corpus" "$seed" "$perClass" \
    >"$queries"

out="$work/search-results.md"
{
    echo "Corpus: $corpus, $docs lines; $(wc -l <"$queries") queries (seed $seed)," \
        "$repeats timed repeats after one warm-up pass, CPU $cpu"
    echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
    indexes=()
    for n in "${counts[@]}"; do
        indexes+=("$work/search-vornix-s$n")
        if ((n == 1)) && [[ -e "$work/search-vornix-defaults" ]] &&
            [[ $(cat "$work/search-vornix-s1.default-segments" 2>/dev/null || echo 1) != 1 ]]; then
            indexes+=("$work/search-vornix-defaults")
        fi
    done
    for index in "${indexes[@]}"; do
        held=$("$vornix" info "$index" | awk '/^segments: / {print $2}')
        fts5=()
        if [[ $index == "$work/search-vornix-s1" ]]; then
            fts5=(--fts5 "$work/search-fts5.db")
        fi
        echo
        if [[ -e "$index.default-segments" ]]; then
            echo "vornix index $(basename "$index"): $held segments" \
                "(the tool's defaults left $(cat "$index.default-segments"))"
        else
            echo "vornix index $(basename "$index"): $held segments"
        fi
        echo
        taskset -c "$cpu" "$peers/peer-search" run --queries "$queries" --repeats "$repeats" \
            --xapian "$work/search-xapian" --vornix "$index" "${fts5[@]}" \
            --dump "$index.queries.tsv"
    done
} >"$out"
cat "$out"
