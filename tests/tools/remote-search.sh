#!/usr/bin/env bash
# `vornix search --remote` end to end: two shard services (`vornix serve --grpc`) on
# loopback ports answer as the same two indexes searched locally (hits, snippets cut on the
# shards, explanations); a shard that is gone fails
# the search naming it, or is named in a partial answer; shards written with other
# analyzers are refused; a shard's token; TLS. Every service is killed when the script ends.
set -euo pipefail
VORNIX="$1"
source "$(dirname "$0")/lib.sh"

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -9 "$pid" 2>/dev/null || true
    done
    rm -rf "$TMP"
}
trap cleanup EXIT

# start_shard NAME INDEX [ARGS...]: serves INDEX on a free port; its address in ${addr[NAME]}.
declare -A addr
start_shard() {
    local name="$1" index="$2"
    shift 2
    # The service dies with this script, even if it is killed (setpriv is util-linux's).
    local dies=()
    if command -v setpriv >/dev/null; then
        dies=(setpriv --pdeathsig KILL)
    fi
    "${dies[@]}" "$VORNIX" serve --grpc 127.0.0.1:0 "$index" "$@" >"$TMP/$name.line" 2>"$TMP/$name.err" &
    pids+=($!)
    disown
    local i
    for i in $(seq 100); do
        if grep -q '^serving ' "$TMP/$name.line"; then
            addr[$name]=$(sed -n 's/^serving .* at //p' "$TMP/$name.line")
            return 0
        fi
        sleep 0.1
    done
    fail "shard $name did not start: $(cat "$TMP/$name.err")"
    exit 1
}

docs="$TMP/docs.jsonl"
: >"$docs"
words=(apples pears plums cherries green red sweet sour ripe figs)
for d in $(seq 0 17); do
    body="${words[$((d % 10))]} ${words[$(((d * 3 + 1) % 10))]} ${words[$(((d * 7 + 2) % 10))]}"
    [[ $((d % 4)) == 0 ]] && body="$body green pears"
    printf '{"id":"d%02d","title":"%s","body":"%s","year":"%d"}\n' "$d" "${words[$(((d * 5) % 10))]}" \
        "$body" $((1990 + (d * 7) % 20)) >>"$docs"
done
head -10 "$docs" >"$TMP/one.jsonl"
tail -8 "$docs" >"$TMP/two.jsonl"
expect 0 index "$TMP/s1" --jsonl "$TMP/one.jsonl" --keyword id --keyword year >/dev/null
expect 0 index "$TMP/s2" --jsonl "$TMP/two.jsonl" --keyword id --keyword year >/dev/null
expect 0 index "$TMP/other" --jsonl "$TMP/two.jsonl" --keyword id --analyzer whitespace >/dev/null
start_shard one "$TMP/s1"
start_shard two "$TMP/s2"
start_shard other "$TMP/other"
printf 'shard-secret\n' >"$TMP/token"
start_shard guarded "$TMP/s1" --token-file "$TMP/token"

# hits: the hit lines of the last run (rank, score, id, title), without the timing line.
hits() { grep -E '^[0-9]+\. ' "$TMP/out" || true; }

# The query is parsed with the shards' analyzers and fields, and answered as locally.
for query in apples 'Pears' 'title:figs OR body:sour' 'app*' '"green pears"' 'year:[1995 TO 2001]' \
    'ripe -green' 'cherrie~'; do
    expect 0 search "$TMP/s1" --index "$TMP/s2" "$query" --limit 20 || continue
    sed 1d "$TMP/out" >"$TMP/local-page"
    hits >"$TMP/local"
    head -1 "$TMP/out" | sed 's/, [0-9.]* ms$//' >"$TMP/local-head"
    expect 0 search --remote "${addr[one]},${addr[two]}" "$query" --limit 20 || continue
    # The page whole: hits and their snippets (cut on the shards).
    sed 1d "$TMP/out" | cmp -s - "$TMP/local-page" || fail "remote '$query' page: $(sed 1d "$TMP/out" | diff "$TMP/local-page" - | head -5)"
    hits >"$TMP/remote"
    head -1 "$TMP/out" | sed 's/, [0-9.]* ms$//' >"$TMP/remote-head"
    cmp -s "$TMP/local" "$TMP/remote" || fail "remote '$query': $(diff "$TMP/local" "$TMP/remote" | head -5)"
    cmp -s "$TMP/local-head" "$TMP/remote-head" || fail "remote '$query' total: $(cat "$TMP/remote-head")"
    [[ -s "$TMP/local" || "$query" == 'cherrie~' ]] || fail "'$query' finds nothing"
    # A local index and a shard together.
    expect 0 search --index "$TMP/s1" --remote "${addr[two]}" "$query" --limit 20 --no-snippets || continue
    hits >"$TMP/mixed"
    cmp -s "$TMP/local" "$TMP/mixed" || fail "mixed '$query': $(diff "$TMP/local" "$TMP/mixed" | head -5)"
done
# Sorted, paged, explained.
expect 0 search "$TMP/s1" --index "$TMP/s2" pears --sort -year,id --offset 2 --limit 4 --explain
cp "$TMP/out" "$TMP/local"
expect 0 search --remote "${addr[one]},${addr[two]}" pears --sort -year,id --offset 2 --limit 4 --explain
diff <(sed 1d "$TMP/local") <(sed 1d "$TMP/out") >/dev/null || fail "sorted: $(diff <(sed 1d "$TMP/local") <(sed 1d "$TMP/out") | head -5)"

# JSON: the same page as locally but the time (snippet spans too), no missing list when
# every shard answered.
expect 0 search "$TMP/s1" --index "$TMP/s2" 'pears OR fig*' --json && cp "$TMP/out" "$TMP/local.json"
expect 0 search --remote "${addr[one]},${addr[two]}" 'pears OR fig*' --json && {
    python3 - "$TMP/local.json" "$TMP/out" <<'PY' || fail "json page: $(cat "$TMP/out")"
import json, sys
local, remote = (json.load(open(p)) for p in sys.argv[1:3])
for r in (local, remote):
    r.pop("millis")
assert local == remote, (local, remote)
assert any("snippet" in h and h["snippet"]["fragments"][0]["spans"] for h in remote["hits"]), remote
PY
}
expect 0 search --remote "${addr[one]},${addr[two]}" apples --json && {
    python3 - "$TMP/out" <<'PY' || fail "json: $(cat "$TMP/out")"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["total"] > 0 and r["hits"], r
assert "missing" not in r and "partial" not in r, r
PY
}

# Shards whose indexes were written otherwise: refused, both named.
expect 2 search --remote "${addr[one]},${addr[other]}" apples && {
    err_has "shard ${addr[one]} and shard ${addr[other]} disagree: text fields analyzed by standard and by whitespace"
    [[ ! -s "$TMP/out" ]] || fail "printed hits for shards that disagree"
}
expect 2 search --index "$TMP/s1" --remote "${addr[other]}" apples && err_has "disagree"

# The token: refused without it (the token never shown), answered with it.
expect_error search --remote "${addr[guarded]}" apples && {
    err_has "^error 1: shard ${addr[guarded]}: refused"
    ! grep -q shard-secret "$TMP/err" || fail "the token was shown"
}
printf 'wrong\n' >"$TMP/wrong"
expect_error search --remote "${addr[guarded]}" apples --token-file "$TMP/wrong"
expect 0 search --remote "${addr[guarded]}" apples --token-file "$TMP/token" && out_has '^hits 1-'
VORNIX_SHARD_TOKEN=shard-secret expect 0 search --remote "${addr[guarded]}" apples && out_has '^hits 1-'

# TLS: a shard with a certificate answers a client trusting it (--tls-ca), not a plain one.
if command -v openssl >/dev/null; then
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
        -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1,DNS:localhost \
        -keyout "$TMP/key.pem" -out "$TMP/cert.pem" >/dev/null 2>&1
    start_shard secure "$TMP/s1" --tls-cert "$TMP/cert.pem" --tls-key "$TMP/key.pem"
    expect 0 search --remote "${addr[secure]}" apples --tls-ca "$TMP/cert.pem" --no-snippets && hits >"$TMP/tls"
    expect 0 search "$TMP/s1" apples --no-snippets && hits | cmp -s - "$TMP/tls" || fail "over TLS: $(cat "$TMP/tls")"
    expect_error search --remote "${addr[secure]}" apples --deadline 1000 && err_has "^error 1: shard ${addr[secure]}: "
    expect 2 search --remote "${addr[one]}" apples --tls-ca "$TMP/missing.pem" && err_has "cannot read"
fi
"$VORNIX" serve --grpc 127.0.0.1:0 "$TMP/s1" --tls-cert "$TMP/cert.pem" >"$TMP/out" 2>"$TMP/err" && fail "a certificate without its key was taken"
err_has "--tls-cert and --tls-key go together"

# Usage: a query is needed; INDEX is not, with --remote.
expect_usage search --remote "${addr[one]}"
expect_usage search --remote "${addr[one]}" apples --deadline 0

# A shard that is gone: the search fails naming it (exit 2) within the deadline, or with
# --partial answers from the other and names it.
kill -9 "${pids[1]}"
wait "${pids[1]}" 2>/dev/null || true
start=$(date +%s%N)
expect_error search --remote "${addr[one]},${addr[two]}" apples --deadline 500 &&
    err_has "^error 1: shard ${addr[two]}: "
(( ($(date +%s%N) - start) / 1000000 < 5000 )) || fail "the failing search took too long"
expect 0 search "$TMP/s1" apples --no-snippets && hits >"$TMP/local"
head -1 "$TMP/out" | sed 's/, [0-9.]* ms$//' >"$TMP/local-head"
expect 0 search --remote "${addr[one]},${addr[two]}" apples --partial --deadline 500 && {
    out_has "^partial: no answer from shard ${addr[two]}; their documents are not counted$"
    head -1 "$TMP/out" | sed 's/, [0-9.]* ms$//' | cmp -s - "$TMP/local-head" || fail "partial total: $(head -1 "$TMP/out")"
    hits | cmp -s - "$TMP/local" || fail "partial hits: $(cat "$TMP/out")"
}
expect 0 search --remote "${addr[one]},${addr[two]}" apples --partial --json && {
    python3 - "$TMP/out" "${addr[two]}" <<'PY' || fail "partial json: $(cat "$TMP/out")"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["partial"] is True and r["missing"] == [sys.argv[2]], r
assert r["total"] > 0, r
PY
}
finish
