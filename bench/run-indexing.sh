#!/usr/bin/env bash
# Indexes one corpus with vornix, Xapian and SQLite FTS5 side by side and prints the ratios.
#
#   bench/run-indexing.sh [--corpus FILE.jsonl] [--runs NAME,NAME...] [--repeat N]
#                         [--baseline VORNIX]
#
# Runs (all but vornix-mbd1000 by default): floor (one-pass tokenizer and hash-table term
# count, no index), xapian, fts5, vornix (the tool's defaults: a 64 MiB memory budget and
# one inverting thread per core, at most 8), vornix-t1 (--threads 1), vornix-mbd1000
# (--max-buffered-docs 1000, the count policy); vornix runs index with --no-store. With
# --baseline, the runs base and base-t1 are vornix and vornix-t1 with that tool (one built
# from another commit), in the same rounds.
# Single-threaded runs are pinned to one CPU, vornix to as many as its threads (taskset).
# The runs are interleaved: each of N rounds (default 3) runs every engine once. Builds
# the tool and the peers into bench/work/, measures wall time, peak memory (GNU time -v),
# the bytes each run wrote (its wchar, sampled) and the index size, and writes the table of
# medians with the spread of the rounds to bench/work/indexing-results.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="$here/work"
corpus=""
runs="floor,xapian,fts5,vornix,vornix-t1"
repeat=3
baseline=""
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
    --repeat)
        repeat="$2"
        shift 2
        ;;
    --baseline)
        baseline="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
        shift 2
        ;;
    -h | --help)
        sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "usage: $0 [--corpus FILE.jsonl] [--runs NAME,NAME...] [--repeat N] [--baseline VORNIX]" >&2
        exit 1
        ;;
    esac
done

source "$root/scripts/deps.sh"
vornix_install_deps libxapian-dev libsqlite3-dev nlohmann-json3-dev libcli11-dev libsimdjson-dev \
    time util-linux

# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"
bench_require_corpus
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

# The CPUs the runs are pinned to: the last ones of this process's set.
read -r -a cpus < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)))')
threads_default=$((${#cpus[@]} < 8 ? ${#cpus[@]} : 8))
cpu_list() {
    local n="$1"
    local picked=("${cpus[@]: -$n}")
    local IFS=,
    echo "${picked[*]}"
}

# run NAME CPUS INDEX_PATH COMMAND...: times one indexing run pinned to CPUS and appends a
# line to the results.
run() {
    local name="$1" ncpus="$2" index="$3"
    shift 3
    [[ "$name" == floor ]] || rm -rf "$index"
    echo "run $name on $ncpus CPUs: $*" >&2
    local start end pid wchar=0 sample
    start=$(date +%s.%N)
    taskset -c "$(cpu_list "$ncpus")" /usr/bin/time -v -o "$work/$name.time" "$@" \
        >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    # The bytes the indexer hands to write(), sampled until it ends (the last tenth of a
    # second may be missed).
    while kill -0 "$pid" 2>/dev/null; do
        for child in $(pgrep -P "$pid"); do
            sample=$(awk '/^wchar:/ {print $2}' "/proc/$child/io" 2>/dev/null || true)
            [[ -n "$sample" ]] && ((sample > wchar)) && wchar=$sample
        done
        sleep 0.1
    done
    wait "$pid" || {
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
    printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$(awk -v s="$start" -v e="$end" 'BEGIN {print e - s}')" \
        "$rss" "$size" "$wchar" >>"$results"
}

if [[ -n "$baseline" ]]; then
    runs="$runs,base,base-t1"
fi
IFS=',' read -r -a wanted <<<"$runs"
for ((round = 1; round <= repeat; round++)); do
for r in "${wanted[@]}"; do
    case "$r" in
    floor)
        mkdir -p "$work/idx-floor"
        run floor 1 "$work/idx-floor" "$work/peers-build/token-floor" "$corpus"
        ;;
    xapian) run xapian 1 "$work/idx-xapian" "$work/peers-build/xapian-index" "$corpus" "$work/idx-xapian" ;;
    fts5) run fts5 1 "$work/idx-fts5.db" "$work/peers-build/fts5-index" "$corpus" "$work/idx-fts5.db" ;;
    vornix | vornix-t1 | vornix-mbd1000 | base | base-t1)
        tool=$vornix
        [[ "$r" == base* ]] && tool=$baseline
        if [[ -z "$tool" ]]; then
            continue
        fi
        extra=()
        ncpus=$threads_default
        case "$r" in
        vornix-t1 | base-t1) extra=(--threads 1) ncpus=1 ;;
        vornix-mbd1000) extra=(--max-buffered-docs 1000) ncpus=1 ;;
        vornix | base) extra=(--threads "$threads_default") ;;
        esac
        run "$r" "$ncpus" "$work/idx-$r" "$tool" index --create --no-store "${extra[@]}" \
            "$work/idx-$r" --jsonl "$corpus"
        # The index itself must hold every document, not only the tool's count.
        held=$("$tool" info "$work/idx-$r" | awk '/^documents: / {print $2}')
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
done

out="$work/indexing-results.md"
{
    echo "Corpus: $corpus, $docs documents, $(awk -v t="$text" 'BEGIN {printf "%.1f", t / 1e6}') MB of text"
    echo "Machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
        "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $repeat interleaved rounds;" \
        "vornix on $threads_default threads and CPUs, the others on one CPU"
    echo
    echo "| run | seconds (median, min-max) | documents/s | MB/s | peak memory MiB | index / text | bytes written / index |"
    echo "|---|---:|---:|---:|---:|---:|---:|"
    # Medians of each run's rounds; the spread is the fastest and slowest round.
    sort -t$'\t' -k1,1 -k2,2g "$results" | awk -F'\t' -v docs="$docs" -v text="$text" '
        function flush() {
            if (name == "") return
            m = secs[int((n + 1) / 2)]
            printf "| %s | %.2f (%.2f-%.2f) | %.0f | %.2f | %.0f | %.2f | %s |\n", name, m, secs[1], secs[n],
                docs / m, text / 1e6 / m, rss / 1024, size / text,
                (size > 0 && name != "floor") ? sprintf("%.2f", wchar / size) : "-"
            medians[name] = m; mem[name] = rss; sz[name] = size
        }
        $1 != name { flush(); name = $1; n = 0; rss = 0 }
        { secs[++n] = $2; if ($3 > rss) rss = $3; size = $4; wchar = $5 }
        END {
            flush()
            printf "\n"
            if (!("fts5" in medians) || !("xapian" in medians)) exit
            printf "fts5 / xapian documents/s: %.2f\n", medians["xapian"] / medians["fts5"]
            for (r in medians) {
                if (r !~ /^(vornix|base)/) continue
                printf "%s / fts5 documents/s: %.2f\n", r, medians["fts5"] / medians[r]
                printf "%s / fts5 index size: %.2f (target <= 0.8)\n", r, sz[r] / sz["fts5"]
                printf "%s / xapian peak memory: %.2f (target <= 1)\n", r, mem[r] / mem["xapian"]
            }
        }'
} >"$out"
cat "$out"
