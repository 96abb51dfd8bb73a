#!/usr/bin/env bash
# Times the Python module against the C++ handle classes on the same work and prints the
# module's overhead per document and per query.
#
#   bench/run-python.sh [--corpus FILE.jsonl] [--docs N] [--queries-per-kind N]
#                       [--repeats N] [--seed N] [--cpu N]
#
# Indexes the first N documents of the corpus (default 20000; id a keyword, every other
# string field stored and tokenized, a 64 MiB buffer) through the handles (handle-host),
# through the module with add_documents and with add_document per document; then runs a
# seeded query set (single words, two words, phrases, prefixes; default 100 of each) over
# title and body, ten hits with their stored fields each, the best of five passes. Each run is one process pinned
# to one CPU (taskset; default the last one), the three indexers and two searchers
# interleaved, repeated (default 5). Writes bench/work/python-results.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="$here/work/python"
corpus=""
docs=20000
perKind=100
repeats=5
seed=16
cpu=$(($(nproc) - 1))
while (($# > 0)); do
    case "$1" in
    --corpus) corpus="$2"; shift 2 ;;
    --docs) docs="$2"; shift 2 ;;
    --queries-per-kind) perKind="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --cpu) cpu="$2"; shift 2 ;;
    -h | --help)
        sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "usage: $0 [--corpus FILE.jsonl] [--docs N] [--queries-per-kind N] [--repeats N] [--seed N] [--cpu N]" >&2
        exit 1
        ;;
    esac
done

source "$root/scripts/deps.sh"
vornix_install_deps util-linux
python=/usr/bin/python3

# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"
bench_require_corpus

mkdir -p "$work"
echo "building the module and the handle host" >&2
cmake -S "$here/python" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
    -DVORNIX_PYTHON=$python >/dev/null
cmake --build "$work/build" -j8 --target handle-host vornix_python >/dev/null
host="$work/build/handle-host"
export PYTHONPATH="$work/build/python"

"$python" "$here/python/make-queries.py" "$corpus" "$docs" "$seed" "$perKind" >"$work/queries.txt"
queryCount=$(wc -l <"$work/queries.txt")

pin() { taskset -c "$cpu" "$@"; }
declare -A times
record() { times[$1]+="$2 "; }
check() {
    if [[ $2 != "$3" ]]; then
        echo "$1: counts differ ($2 against $3)" >&2
        exit 1
    fi
}
indexHandles() {
    read -r t n < <(pin "$host" index "$corpus" "$docs" "$work/index-handles")
    record index-handles "$t"
}
indexModule() {
    read -r t m < <(pin "$python" "$here/python/module-host.py" index "$corpus" "$docs" "$work/index-module" "$@")
    record "index-module$*" "$t"
    check "documents" "$docs" "$m"
}
searchHandles() {
    read -r t h _ < <(pin "$host" search "$work/index-handles" "$work/queries.txt")
    record search-handles "$t"
}
searchModule() {
    read -r t k _ < <(pin "$python" "$here/python/module-host.py" search "$work/index-handles" "$work/queries.txt")
    record search-module "$t"
}
# Rounds alternate which side goes first.
for ((r = 1; r <= repeats; ++r)); do
    echo "round $r of $repeats" >&2
    if ((r % 2)); then
        indexHandles; indexModule; indexModule --each; searchHandles; searchModule
    else
        indexModule --each; indexModule; indexHandles; searchModule; searchHandles
    fi
    check "hits" "$h" "$k"
done

# median min max of the recorded times of $1
stats() {
    tr ' ' '\n' <<<"${times[$1]}" | sed '/^$/d' | sort -g |
        awk '{v[NR] = $1} END {m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                printf "%.3f %.3f %.3f\n", m, v[1], v[NR]}'
}
read -r ih ihMin ihMax < <(stats index-handles)
read -r im imMin imMax < <(stats index-module)
read -r ie ieMin ieMax < <(stats index-module--each)
read -r sh shMin shMax < <(stats search-handles)
read -r sm smMin smMax < <(stats search-module)
{
    echo "# The Python module against the C++ handles"
    echo
    echo "$(date -u +%Y-%m-%d), $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')),"
    echo "Release build, each run pinned to CPU $cpu, $repeats interleaved rounds: median (min to max)."
    echo "Corpus: the first $docs documents of $(basename "$corpus"); $queryCount queries ($perKind each of"
    echo "words, word pairs, phrases, prefixes) over title and body, 10 hits with stored fields each, best of 5 passes per run."
    echo
    echo "| work | C++ handles (s) | module (s) | module / handles | overhead |"
    echo "|---|---|---|---|---|"
    awk -v a="$ih" -v b="$im" -v al="$ihMin" -v ah="$ihMax" -v bl="$imMin" -v bh="$imMax" -v n="$docs" \
        'BEGIN {printf "| index, add_documents | %.3f (%.3f to %.3f) | %.3f (%.3f to %.3f) | %.2f | %.1f µs per document |\n", a, al, ah, b, bl, bh, b / a, (b - a) / n * 1e6}'
    awk -v a="$ih" -v b="$ie" -v al="$ihMin" -v ah="$ihMax" -v bl="$ieMin" -v bh="$ieMax" -v n="$docs" \
        'BEGIN {printf "| index, add_document each | %.3f (%.3f to %.3f) | %.3f (%.3f to %.3f) | %.2f | %.1f µs per document |\n", a, al, ah, b, bl, bh, b / a, (b - a) / n * 1e6}'
    awk -v a="$sh" -v b="$sm" -v al="$shMin" -v ah="$shMax" -v bl="$smMin" -v bh="$smMax" -v n="$queryCount" \
        'BEGIN {printf "| search | %.3f (%.3f to %.3f) | %.3f (%.3f to %.3f) | %.2f | %.1f µs per query |\n", a, al, ah, b, bl, bh, b / a, (b - a) / n * 1e6}'
} | tee "$work/../python-results.md"
