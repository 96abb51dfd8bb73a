#!/usr/bin/env bash
# The search command of the vornix tool end to end, on small real indexes.
set -euo pipefail
VORNIX="$1"
source "$(dirname "$0")/lib.sh"

docs="$TMP/docs"
mkdir -p "$docs"
printf 'alpha beta\n' >"$docs/a.txt"
printf 'Beta GAMMA beta\n' >"$docs/b.txt"
printf 'gamma delta alpha\n' >"$docs/c.txt"
idx="$TMP/idx"
expect 0 index "$idx" "$docs" >/dev/null

# Plain output: the count, then RANK SCORE DOC NAME with four decimals, best first.
expect 0 search "$idx" beta && {
    [[ "$(head -1 "$TMP/out")" == "2 hits" ]] || fail "count line: $(head -1 "$TMP/out")"
    [[ "$(sed -n 2p "$TMP/out")" == "1 0.7071 1 $docs/b.txt" ]] || fail "first hit: $(cat "$TMP/out")"
    [[ "$(sed -n 3p "$TMP/out")" == "2 0.6250 0 $docs/a.txt" ]] || fail "second hit: $(cat "$TMP/out")"
    [[ "$(wc -l <"$TMP/out")" == 3 ]] || fail "beta lines: $(cat "$TMP/out")"
}
# The words of the query are joined; the query language applies.
expect 0 search "$idx" alpha AND NOT delta && {
    [[ "$(cat "$TMP/out")" == "1 hits"$'\n'"1 0.6250 0 $docs/a.txt" ]] || fail "NOT: $(cat "$TMP/out")"
}
# Paging, and sorting by a field, descending with "-".
expect 0 search "$idx" alpha gamma --sort -path --offset 1 --limit 1 && {
    [[ "$(cat "$TMP/out")" == "3 hits"$'\n'"2 0.1768 1 $docs/b.txt" ]] || fail "page: $(cat "$TMP/out")"
}
expect 0 search "$idx" alpha gamma --sort path && {
    [[ "$(cut -d' ' -f3 "$TMP/out" | tail -3 | tr '\n' ' ')" == "0 1 2 " ]] || fail "sort: $(cat "$TMP/out")"
}
expect 0 search "$idx" alpha --offset 5 && {
    [[ "$(cat "$TMP/out")" == "2 hits" ]] || fail "offset past the end: $(cat "$TMP/out")"
}
expect 0 search "$idx" alpha --limit 0 && {
    [[ "$(cat "$TMP/out")" == "2 hits" ]] || fail "limit 0: $(cat "$TMP/out")"
}
# Stop words only ask for nothing.
expect 0 search "$idx" the && {
    [[ "$(cat "$TMP/out")" == "0 hits" ]] || fail "stop words: $(cat "$TMP/out")"
}
# The explanation of each hit, indented under it.
expect 0 search "$idx" beta --limit 1 --explain && {
    out_has '^    0\.71 = weight\(contents:beta in 1\), product of:$'
    out_has '^        1\.41 = tf\(termFreq\(contents:beta\)=2\)$'
}

# JSON: one object with the total and each hit's number, score and stored fields.
expect 0 search "$idx" alpha --json --limit 1 --explain && {
    python3 - "$TMP/out" "$docs/a.txt" <<'PY' || fail "json: $(cat "$TMP/out")"
import json, sys
result = json.load(open(sys.argv[1]))
assert result["total"] == 2, result
assert len(result["hits"]) == 1, result
hit = result["hits"][0]
assert hit["doc"] == 0 and abs(hit["score"] - 0.625) < 1e-9, hit
assert hit["fields"]["path"] == sys.argv[2], hit
assert "contents" not in hit["fields"], hit
assert "weight(contents:alpha in 0)" in hit["explanation"], hit
PY
}

# The analyzer recorded at indexing is the default; --analyzer overrides it.
cat >"$TMP/docs.jsonl" <<'JSON'
{"id": "1", "body": "Red green", "tags": ["x", "y"]}
{"id": "2", "body": "red Blue"}
JSON
jidx="$TMP/jidx"
expect 0 index "$jidx" --jsonl "$TMP/docs.jsonl" --analyzer whitespace >/dev/null
expect 0 search "$jidx" --field body Red && {
    [[ "$(cat "$TMP/out")" == "1 hits"$'\n'"1 0.6250 0 1" ]] || fail "recorded analyzer: $(cat "$TMP/out")"
}
expect 0 search "$jidx" --field body Red --analyzer standard && out_has '^1 0\.6250 1 2$'
# Another default field.
expect 0 search "$jidx" --field id 2 && out_has '^1 1\.0000 1 2$'
expect 0 search "$jidx" --field tags y --json && {
    python3 - "$TMP/out" <<'PY' || fail "json lists: $(cat "$TMP/out")"
import json, sys
result = json.load(open(sys.argv[1]))
assert result["hits"][0]["fields"] == {"id": "1", "body": "Red green", "tags": ["x", "y"]}, result
PY
}

# Several indexes: documents numbered end to end, totals summed.
expect 0 search "$idx" --index "$jidx" --index "$idx" alpha && {
    [[ "$(head -1 "$TMP/out")" == "4 hits" ]] || fail "several: $(cat "$TMP/out")"
    # The first index, the second (no match), the first again after its 3 + 2 documents.
    [[ "$(cut -d' ' -f3 "$TMP/out" | tail -4 | sort -n | tr '\n' ' ')" == "0 2 5 7 " ]] ||
        fail "several, numbers: $(cat "$TMP/out")"
}

# --index takes one folder; the query's words may stand around it.
expect 0 search "$idx" alpha --index "$idx" beta && {
    [[ "$(head -1 "$TMP/out")" == "6 hits" ]] || fail "words around --index: $(cat "$TMP/out")"
}

# Failures: nothing on standard output, the library's error or a usage text.
expect_error search "$idx" 'alpha AND ('
err_has '^error 5: '
expect_error search "$idx" ''
err_has '^error 5: No query given\.$'
expect_error search "$idx" alpha gamma delta --max-clauses 2
err_has '^error 10: Too Many Clauses$'
expect_error search "$TMP/none" alpha
err_has '^error 1: no index at '
expect_error search "$idx" alpha --sort nofield
expect_usage search "$idx" alpha --sort ,path
expect_usage search "$idx" alpha --sort -
expect_usage search "$idx" alpha --limit -1
expect_usage search "$idx" alpha --analyzer nosuch
# A failing search leaves no index open or locked.
expect 0 info "$idx" && out_has '^locked: no$'

finish
