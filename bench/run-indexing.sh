#!/usr/bin/env bash
# Indexes one corpus with vornix, Xapian and SQLite FTS5 side by side and prints the ratios.
#
#   bench/run-indexing.sh [--corpus FILE.jsonl] [--runs NAME,NAME...]
#
# Runs (all by default): floor (one-pass tokenizer and hash-table term count, no index),
# xapian, fts5, vornix (default settings), vornix-mbd1000 (--max-buffered-docs 1000);
# vornix runs index with --no-store. Builds the tool and the
# peers into bench/work/, measures wall time, peak memory (GNU time -v) and index size,
# and writes the table to bench/work/indexing-results.md. vornix is skipped when the
# tool cannot index yet.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="$here/work"
corpus=""
runs="floor,xapian,fts5,vornix,vornix-mbd1000"
while (($# > 0)); do
    case "$1" in
    --corpus)
        corpus="$2"
        shift 2
        ;;
    --runs)
        runs="$2"
        shift 2
        ;;
    -h | --help)
        sed -n '2,10p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "usage: $0 [--corpus FILE.jsonl] [--runs NAME,NAME...]" >&2
        exit 1
        ;;
    esac
done

source "$root/scripts/deps.sh"
vornix_install_deps libxapian-dev libsqlite3-dev nlohmann-json3-dev libcli11-dev time

if [[ -z "$corpus" ]]; then
    "$here/setup-corpus.sh"
    corpus="$here/corpus/corpus.jsonl"
fi
[[ -f "$corpus" ]] || {
    echo "no corpus at $corpus" >&2
    exit 1
}
# Text bytes: every string value of every document, what the index size is compared to.
stats="${corpus%.jsonl}.stats.json"
if [[ -f "$stats" ]]; then
    docs=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["documents"])' "$stats")
    text=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["text_bytes"])' "$stats")
else
    read -r docs text < <(python3 -c '
import json, sys
d = t = 0
for line in open(sys.argv[1], encoding="utf-8"):
    try:
        o = json.loads(line)
    except ValueError:
        continue
    if isinstance(o, dict):
        d += 1
        t += sum(len(v.encode()) for v in o.values() if isinstance(v, str))
print(d, t)' "$corpus")
fi

mkdir -p "$work"
echo "building the peers" >&2
cmake -S "$here/peers" -B "$work/peers-build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/peers-build" -j8 >/dev/null

vornix=""
echo "building the vornix tool" >&2
if cmake -S "$root" -B "$work/vornix-build" -DCMAKE_BUILD_TYPE=Release -DVORNIX_BUILD_TESTS=OFF \
    -DVORNIX_BUILD_BENCH=OFF >/dev/null &&
    cmake --build "$work/vornix-build" -j8 --target vornix-cli >/dev/null 2>"$work/vornix-build.log"; then
    probe="$work/probe"
    rm -rf "$probe"
    mkdir -p "$probe"
    echo '{"id": "1", "body": "probe"}' >"$probe/one.jsonl"
    if "$work/vornix-build/tools/vornix" index "$probe/idx" --jsonl "$probe/one.jsonl" \
        >/dev/null 2>"$probe/err"; then
        vornix="$work/vornix-build/tools/vornix"
    else
        echo "skipping vornix: the tool cannot index yet ($(head -1 "$probe/err"))" >&2
    fi
else
    echo "skipping vornix: the tool does not build (see $work/vornix-build.log)" >&2
fi

results="$work/indexing-results.tsv"
: >"$results"

# run NAME INDEX_PATH COMMAND...: times one indexing run and appends a line to the results.
run() {
    local name="$1" index="$2"
    shift 2
    [[ "$name" == floor ]] || rm -rf "$index"
    echo "run $name: $*" >&2
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$work/$name.time" "$@" >"$work/$name.out" 2>"$work/$name.err" || {
        echo "run $name failed:" >&2
        tail -5 "$work/$name.err" >&2
        return 1
    }
    end=$(date +%s.%N)
    local indexed
    indexed=$(grep -o 'indexed [0-9]* documents' "$work/$name.out" "$work/$name.err" | head -1 |
        awk '{print $2}')
    if [[ "$indexed" != "$docs" ]]; then
        echo "run $name indexed ${indexed:-?} documents, the corpus has $docs" >&2
        return 1
    fi
    local rss size
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/$name.time")
    size=$(du -sb "$index" | awk '{print $1}')
    printf '%s\t%s\t%s\t%s\n' "$name" "$(awk -v s="$start" -v e="$end" 'BEGIN {print e - s}')" \
        "$rss" "$size" >>"$results"
}

IFS=',' read -r -a wanted <<<"$runs"
for r in "${wanted[@]}"; do
    case "$r" in
    floor)
        mkdir -p "$work/idx-floor"
        run floor "$work/idx-floor" "$work/peers-build/token-floor" "$corpus"
        ;;
    xapian) run xapian "$work/idx-xapian" "$work/peers-build/xapian-index" "$corpus" "$work/idx-xapian" ;;
    fts5) run fts5 "$work/idx-fts5.db" "$work/peers-build/fts5-index" "$corpus" "$work/idx-fts5.db" ;;
    vornix | vornix-mbd1000)
        if [[ -z "$vornix" ]]; then
            continue
        fi
        extra=()
        if [[ "$r" == vornix-mbd1000 ]]; then
            extra=(--max-buffered-docs 1000)
        fi
        run "$r" "$work/idx-$r" "$vornix" index --create --no-store "${extra[@]}" \
            "$work/idx-$r" --jsonl "$corpus"
        # The index itself must hold every document, not only the tool's count.
        held=$("$vornix" info "$work/idx-$r" | awk '/^documents: / {print $2}')
        if [[ "$held" != "$docs" ]]; then
            echo "run $r: the index holds ${held:-?} documents, the corpus has $docs" >&2
            exit 1
        fi
        ;;
    *)
        echo "unknown run $r" >&2
        exit 1
        ;;
    esac
done

out="$work/indexing-results.md"
{
    echo "Corpus: $corpus, $docs documents, $(awk -v t="$text" 'BEGIN {printf "%.1f", t / 1e6}') MB of text"
    echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
        "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
    echo
    echo "| run | seconds | documents/s | MB/s | peak memory MiB | index / text |"
    echo "|---|---:|---:|---:|---:|---:|"
    awk -F'\t' -v docs="$docs" -v text="$text" '{
        printf "| %s | %.1f | %.0f | %.2f | %.0f | %.2f |\n", $1, $2, docs / $2, text / 1e6 / $2,
            $3 / 1024, $4 / text
    }' "$results"
    echo
    # The targets: vornix at least as fast as FTS5, no larger than FTS5, no more memory than Xapian.
    awk -F'\t' '
        { secs[$1] = $2; rss[$1] = $3; size[$1] = $4 }
        END {
            if (!("fts5" in secs) || !("xapian" in secs)) exit
            printf "fts5 / xapian documents/s: %.2f\n", secs["xapian"] / secs["fts5"]
            for (r in secs) {
                if (r !~ /^vornix/) continue
                printf "%s / fts5 documents/s: %.2f (target >= 1)\n", r, secs["fts5"] / secs[r]
                printf "%s / fts5 index size: %.2f (target <= 1)\n", r, size[r] / size["fts5"]
                printf "%s / xapian peak memory: %.2f (target <= 1)\n", r, rss[r] / rss["xapian"]
            }
        }' "$results"
} >"$out"
cat "$out"
