#!/usr/bin/env bash
# Latency of shards in other processes: the benchmark queries over three shard services on
# loopback (`vornix serve --grpc`) against a local multi-searcher over the same indexes.
#
#   bench/run-remote.sh [--corpus FILE.jsonl] [--per-class N] [--repeats N] [--seed N]
#                       [--cpus A,B] [--reuse]
#
# Splits the corpus in three runs of lines, indexes each with the tool (letters-only
# analysis, no stored text, one segment) and draws the search benchmark's query set (N a
# class, default 60) with bench/peers' peer-search. The three shard services and the bench
# client all run pinned to the same CPUs (taskset; default the last two), and the client
# times the local and the remote multi-searcher query by query, alternating; then once more
# with the shard servers inside the client process. --reuse keeps
# indexes already built in bench/work/. Writes bench/work/remote-results.md.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
work="$here/work"
corpus=""
perClass=60
repeats=7
seed=18
cpus="$(($(nproc) - 2)),$(($(nproc) - 1))"
reuse=0
while (($# > 0)); do
    case "$1" in
    --corpus) corpus="$2"; shift 2 ;;
    --per-class) perClass="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --reuse) reuse=1; shift ;;
    -h | --help)
        sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "usage: $0 [--corpus FILE.jsonl] [--per-class N] [--repeats N] [--seed N] [--cpus A,B] [--reuse]" >&2
        exit 1
        ;;
    esac
done

source "$root/scripts/deps.sh"
vornix_install_deps libxapian-dev libsqlite3-dev nlohmann-json3-dev libcli11-dev util-linux \
    libgrpc++-dev protobuf-compiler-grpc
# shellcheck source=bench/corpus.sh
source "$here/corpus.sh"
bench_require_corpus

mkdir -p "$work"
echo "building the tool, the bench client and the query drawer" >&2
cmake -S "$here/peers" -B "$work/peers-build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/peers-build" -j8 --target peer-search >/dev/null
cmake -S "$root" -B "$work/vornix-build" -DCMAKE_BUILD_TYPE=Release -DVORNIX_BUILD_TESTS=OFF \
    -DVORNIX_BUILD_BENCH=ON >/dev/null
cmake --build "$work/vornix-build" -j8 --target vornix-cli vornix_remote_bench >/dev/null
vornix="$work/vornix-build/tools/vornix"

shards=()
for part in 0 1 2; do
    index="$work/remote-shard$part"
    shards+=("$index")
    if ((reuse)) && [[ -e "$index" ]]; then
        continue
    fi
    rm -rf "$index"
    echo "indexing shard $part" >&2
    split -n "l/$((part + 1))/3" "$corpus" >"$work/remote-part$part.jsonl"
    "$vornix" index --create --no-store --keyword id --analyzer simple --max-field-length 0 \
        "$index" --jsonl "$work/remote-part$part.jsonl" >"$index.log" 2>&1
    "$vornix" optimize "$index" >/dev/null
    rm -f "$work/remote-part$part.jsonl"
done
queries="$work/remote-queries.tsv"
"$work/peers-build/peer-search" queries "${shards[0]}" "$corpus" "$seed" "$perClass" >"$queries"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT
addresses=()
for part in 0 1 2; do
    taskset -c "$cpus" "$vornix" serve --grpc 127.0.0.1:0 "${shards[$part]}" >"$work/remote-serve$part.line" &
    pids+=($!)
done
for part in 0 1 2; do
    for _ in $(seq 200); do
        grep -q '^serving ' "$work/remote-serve$part.line" && break
        sleep 0.1
    done
    addresses+=("$(sed -n 's/^serving .* at //p' "$work/remote-serve$part.line")")
done

out="$work/remote-results.md"
{
    echo "Corpus: $corpus in three runs of lines; $(wc -l <"$queries") queries (seed $seed)," \
        "top 10 each; client and shards on CPUs $cpus"
    echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
    echo
    echo "Shard services in processes of their own:"
    echo
    taskset -c "$cpus" "$work/vornix-build/bench/vornix_remote_bench" --queries "$queries" \
        --index "$(IFS=,; echo "${shards[*]}")" --remote "$(IFS=,; echo "${addresses[*]}")" \
        --repeats "$repeats"
    echo
    echo "Shard servers inside the client process (the calls without another process):"
    echo
    taskset -c "$cpus" "$work/vornix-build/bench/vornix_remote_bench" --queries "$queries" \
        --index "$(IFS=,; echo "${shards[*]}")" --in-process --repeats "$repeats"
} >"$out"
cat "$out"
