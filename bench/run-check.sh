#!/usr/bin/env bash
# Checks one index of the corpus with vornix check, xapian-check and FTS5's integrity-check,
# interleaved and pinned to one CPU, and prints the times, MB/s and ratios.
#
#   bench/run-check.sh [--corpus FILE.jsonl] [--repeats N] [--cpu N]
#
# Builds the tool and the peer indexers into bench/work/, indexes the corpus once with each
# (vornix: --max-buffered-docs 1000, then optimized; kept in bench/work/check-*), then runs
# every check N times (default 5) in turn, each under `taskset -c CPU` (default 2), warm
# from the page cache after a first untimed run. Writes the table to
# bench/work/check-results.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="$here/work"
corpus=""
repeats=5
cpu=2
while (($# > 0)); do
    case "$1" in
    --corpus) corpus="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    -h | --help)
        sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "usage: $0 [--corpus FILE.jsonl] [--repeats N] [--cpu N]" >&2
        exit 1
        ;;
    esac
done

source "$root/scripts/deps.sh"
vornix_install_deps libxapian-dev libsqlite3-dev nlohmann-json3-dev libcli11-dev xapian-tools \
    sqlite3
# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"
bench_require_corpus

mkdir -p "$work"
echo "building the peers and the tool" >&2
cmake -S "$here/peers" -B "$work/peers-build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/peers-build" -j8 >/dev/null
cmake -S "$root" -B "$work/vornix-build" -DCMAKE_BUILD_TYPE=Release -DVORNIX_BUILD_TESTS=OFF \
    -DVORNIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$work/vornix-build" -j8 --target vornix-cli >/dev/null
vornix="$work/vornix-build/tools/vornix"

stamp="$work/check-corpus.stamp"
if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$corpus $(stat -c %s "$corpus")" ]]; then
    echo "indexing the corpus" >&2
    rm -rf "$work/check-vornix" "$work/check-xapian" "$work/check-fts5.db"
    "$vornix" index --create "$work/check-vornix" --jsonl "$corpus" --max-buffered-docs 1000 \
        --optimize >/dev/null
    "$work/peers-build/xapian-index" "$corpus" "$work/check-xapian" >/dev/null
    "$work/peers-build/fts5-index" "$corpus" "$work/check-fts5.db" >/dev/null
    echo "$corpus $(stat -c %s "$corpus")" >"$stamp"
fi

# name, index path, command
runs=(
    "vornix|$work/check-vornix|$vornix check $work/check-vornix"
    "vornix-quick|$work/check-vornix|$vornix check --quick $work/check-vornix"
    "fts5|$work/check-fts5.db|sqlite3 $work/check-fts5.db INSERT_INTEGRITY"
)
if command -v xapian-check >/dev/null; then
    runs+=("xapian|$work/check-xapian|xapian-check $work/check-xapian")
fi

# run COMMAND: runs one check pinned; its seconds on standard output.
run() {
    local command="$1" start end
    # shellcheck disable=SC2086
    set -- $command
    if [[ "${3:-}" == INSERT_INTEGRITY ]]; then
        set -- "$1" "$2" "INSERT INTO docs(docs) VALUES('integrity-check');"
    fi
    start=$(date +%s.%N)
    taskset -c "$cpu" "$@" >"$work/check.out" 2>&1 || {
        echo "failed: $* ($(head -3 "$work/check.out"))" >&2
        exit 1
    }
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN {print e - s}'
}

results="$work/check-results.tsv"
: >"$results"
for entry in "${runs[@]}"; do
    IFS='|' read -r _ _ command <<<"$entry"
    run "$command" >/dev/null
done
for ((r = 0; r < repeats; r++)); do
    for entry in "${runs[@]}"; do
        IFS='|' read -r name index command <<<"$entry"
        printf '%s\t%s\t%s\n' "$name" "$(du -sb "$index" | awk '{print $1}')" \
            "$(run "$command")" >>"$results"
    done
done

out="$work/check-results.md"
{
    echo "Corpus: $corpus; $repeats interleaved repeats on CPU $cpu, warm page cache"
    echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
    echo
    echo "| run | index MB | median s | min s | max s | MB/s (median) |"
    echo "|---|---:|---:|---:|---:|---:|"
    sort -t$'\t' -k1,1 -k3,3g "$results" | awk -F'\t' '
        { n[$1]++; t[$1, n[$1]] = $3; size[$1] = $2; order[$1] = order[$1] }
        END {
            for (name in n) {
                m = t[name, int((n[name] + 1) / 2)]
                printf "| %s | %.1f | %.2f | %.2f | %.2f | %.0f |\n", name, size[name] / 1e6, m,
                    t[name, 1], t[name, n[name]], size[name] / 1e6 / m
            }
        }' | sort
    echo
    echo "vornix check's time over each peer's (median; below 1 is faster):"
    sort -t$'\t' -k1,1 -k3,3g "$results" | awk -F'\t' '
        { n[$1]++; t[$1, n[$1]] = $3 }
        END {
            v = t["vornix", int((n["vornix"] + 1) / 2)]
            for (name in n) if (name != "vornix" && name != "vornix-quick")
                printf "  vornix / %s: %.2f\n", name, v / t[name, int((n[name] + 1) / 2)]
        }'
} >"$out"
cat "$out"
