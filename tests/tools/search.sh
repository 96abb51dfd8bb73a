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

# Plain output: the page, the total and the time, then RANK. SCORE  ID  TITLE, best first.
expect 0 search "$idx" beta && {
    out_has '^hits 1-2 of 2, [0-9]+\.[0-9] ms$'
    [[ "$(grep -E '^[0-9]+\. ' "$TMP/out" | sed -n 1p)" == "1. 0.7071  $docs/b.txt  b.txt" ]] || fail "first hit: $(cat "$TMP/out")"
    [[ "$(grep -E '^[0-9]+\. ' "$TMP/out" | sed -n 2p)" == "2. 0.6250  $docs/a.txt  a.txt" ]] || fail "second hit: $(cat "$TMP/out")"
}
# hit_ids: the ids of the last run's plain hit lines, space-separated.
hit_ids() { grep -E '^[0-9]+\. ' "$TMP/out" | awk '{print $3}' | tr '\n' ' '; }
sorted_ids() { grep -E '^[0-9]+\. ' "$TMP/out" | awk '{print $3}' | sort | tr '\n' ' '; }
# The words of the query are joined; the query language applies.
expect 0 search "$idx" alpha AND NOT delta && {
    out_has '^hits 1-1 of 1, '
    [[ "$(hit_ids)" == "$docs/a.txt " ]] || fail "NOT: $(cat "$TMP/out")"
}
# Paging, and sorting by a field, descending with "-".
expect 0 search "$idx" alpha gamma --sort -path --offset 1 --limit 1 && {
    out_has '^hits 2-2 of 3, '
    out_has "^2\. 0\.1768  $docs/b\.txt  b\.txt$"
}
expect 0 search "$idx" alpha gamma --sort path && {
    [[ "$(hit_ids)" == "$docs/a.txt $docs/b.txt $docs/c.txt " ]] || fail "sort: $(cat "$TMP/out")"
}
expect 0 search "$idx" alpha --offset 5 && out_has '^no hits from 6 \(2 in all\), '
expect 0 search "$idx" alpha --limit 0 && out_has '^no hits from 1 \(2 in all\), '
# Stop words only ask for nothing.
expect 0 search "$idx" the && out_has '^no hits, '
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
    out_has '^hits 1-1 of 1, '
    out_has '^1\. 0\.6250  1  Red green$'
}
expect 0 search "$jidx" --field body Red --analyzer standard && out_has '^1\. 0\.6250  2  red Blue$'
# A keyword field: the word is one term, as written, whatever the text fields' analyzer.
expect 0 search "$jidx" --field id 2 && out_has '^1\. 1\.0000  2  red Blue$'
expect 0 search "$jidx" --field tags y --json && {
    python3 - "$TMP/out" <<'PY' || fail "json lists: $(cat "$TMP/out")"
import json, sys
result = json.load(open(sys.argv[1]))
assert result["hits"][0]["fields"] == {"id": "1", "body": "Red green", "tags": ["x", "y"]}, result
PY
}

# json_docs: the document numbers of the last run's JSON hits, space-separated.
json_docs() { python3 -c 'import json,sys; print(" ".join(str(h["doc"]) for h in json.load(open(sys.argv[1]))["hits"]))' "$TMP/out"; }

# Several indexes: documents numbered end to end, totals summed.
expect 0 search "$idx" --index "$jidx" --index "$idx" alpha --json && {
    [[ "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["total"])' "$TMP/out")" == 4 ]] ||
        fail "several: $(cat "$TMP/out")"
    # The first index, the second (no match), the first again after its 3 + 2 documents.
    [[ "$(json_docs | tr ' ' '\n' | sort -n | tr '\n' ' ')" == "0 2 5 7 " ]] ||
        fail "several, numbers: $(cat "$TMP/out")"
}

# --index takes one folder; the query's words may stand around it.
expect 0 search "$idx" alpha --index "$idx" beta && out_has '^hits 1-6 of 6, '

# Every text field by default: a word only in titles, one only in bodies, both at once;
# keyword fields searched with the keyword analyzer, also inside a query of text words.
cat >"$TMP/multi.jsonl" <<'JSON'
{"id": "gcide/046090", "title": "Kernel tuning", "body": "swap and paging"}
{"id": "m2", "title": "Garden notes", "body": "the memory of roses"}
{"id": "m3", "title": "Zebra", "body": "striped kernel memory"}
JSON
midx="$TMP/midx"
expect 0 index "$midx" --jsonl "$TMP/multi.jsonl" --sortable title >/dev/null
expect 0 search "$midx" tuning && [[ "$(hit_ids)" == "gcide/046090 " ]] || fail "title word: $(cat "$TMP/out")"
expect 0 search "$midx" roses && [[ "$(hit_ids)" == "m2 " ]] || fail "body word: $(cat "$TMP/out")"
expect 0 search "$midx" kernel memory && {
    [[ "$(sorted_ids)" == "gcide/046090 m2 m3 " ]] ||
        fail "both fields: $(cat "$TMP/out")"
    # The document with both words ranks first.
    out_has '^1\. [0-9.]+  m3  Zebra$'
}
expect 0 search "$midx" id:gcide/046090 && [[ "$(hit_ids)" == "gcide/046090 " ]] || fail "keyword: $(cat "$TMP/out")"
expect 0 search "$midx" roses OR id:gcide/046090 && {
    [[ "$(sorted_ids)" == "gcide/046090 m2 " ]] || fail "keyword in a mix: $(cat "$TMP/out")"
}
# A range typed as a word of its own keeps its brackets (the option parser reads "[a,b]" as a
# list); the values of options are left as they are.
expect 0 search "$midx" '[h TO l]' --field title --mark '[,]' && {
    [[ "$(hit_ids)" == "gcide/046090 " ]] || fail "bracketed range: $(cat "$TMP/out")"
}
expect 0 search "$midx" '{a TO z}' --field title && out_has '^hits 1-2 of 2, '
# --field restricts the search (repeatable).
expect 0 search "$midx" kernel --field title && [[ "$(hit_ids)" == "gcide/046090 " ]] || fail "--field: $(cat "$TMP/out")"
expect 0 search "$midx" kernel roses --field title --field body && out_has '^hits 1-3 of 3, '
# --sort by a tokenized field made sortable at indexing: by its whole text.
expect 0 search "$midx" kernel OR memory OR swap --sort title && {
    [[ "$(hit_ids)" == "m2 gcide/046090 m3 " ]] || fail "sortable title: $(cat "$TMP/out")"
}
expect 0 search "$midx" kernel OR memory OR swap --sort -title && {
    [[ "$(hit_ids)" == "m3 gcide/046090 m2 " ]] || fail "sortable title, descending: $(cat "$TMP/out")"
}
python3 - "$midx/vornix-tool.json" <<'PY' || fail "side file: $(cat "$midx/vornix-tool.json")"
import json, sys
record = json.load(open(sys.argv[1]))
assert record["analyzer"] == "standard", record
assert record["text_fields"] == ["title", "body"], record
assert record["keyword_fields"] == ["id"], record
assert record["sortable"] == {"title": "title.sort"}, record
PY
# Snippets: the best fragment of a searched stored field, the matched words in [ ] when
# piped, --mark to choose, --no-snippets to leave out; --json gives spans as character
# offsets of each fragment's text.
expect 0 search "$midx" memory && {
    out_has '^   striped kernel \[memory\]$'
    out_has '^   the \[memory\] of roses$'
}
expect 0 search "$midx" 'mem* AND "striped kernel"' --mark '<<,>>' && out_has '^   <<striped>> <<kernel>> <<memory>>$'
expect 0 search "$midx" memory --no-snippets && {
    [[ "$(grep -c '^   ' "$TMP/out")" == 0 ]] || fail "--no-snippets: $(cat "$TMP/out")"
}
expect_usage search "$midx" memory --mark '<b>'
cat >"$TMP/accents.jsonl" <<'JSON'
{"id": "c1", "body": "Café crème, kernel café"}
JSON
aidx="$TMP/aidx"
expect 0 index "$aidx" --jsonl "$TMP/accents.jsonl" >/dev/null
expect 0 search "$aidx" café --json && {
    python3 - "$TMP/out" <<'PY' || fail "json snippets: $(cat "$TMP/out")"
import json, sys
hit = json.load(open(sys.argv[1]))["hits"][0]
snippet = hit["snippet"]
assert snippet["field"] == "body", snippet
fragment = snippet["fragments"][0]
text = fragment["text"]
assert text == "Café crème, kernel café", fragment
assert [text[s:e] for s, e in fragment["spans"]] == ["Café", "café"], fragment
PY
}

# "did you mean": a query that finds nothing, or far less than its correction would.
expect 0 search "$midx" memroy && {
    out_has '^no hits, '
    out_has '^did you mean: memory$'
}
expect 0 search "$midx" stripped OR memroy --json && {
    python3 - "$TMP/out" <<'PY' || fail "json suggestion: $(cat "$TMP/out")"
import json, sys
result = json.load(open(sys.argv[1]))
assert result["total"] == 0 and result["suggestion"] == "striped OR memory", result
assert result["suggestion_total"] == 2, result
PY
}
expect 0 search "$midx" memory && { ! grep -q 'did you mean' "$TMP/out" || fail "suggested for a known word: $(cat "$TMP/out")"; }

# Whole fields by default: the last word of a 12,000-word field is found; with
# --max-field-length the fields cut are counted.
python3 -c 'import json; print(json.dumps({"id": "long", "body": " ".join(["word%d" % (i % 500) for i in range(12000)] + ["lastword"])})); print(json.dumps({"id": "short", "body": "a few words"}))' >"$TMP/long.jsonl"
expect 0 index "$TMP/lidx" --jsonl "$TMP/long.jsonl" && { ! grep -q 'were cut' "$TMP/out" || fail "cut without a limit: $(cat "$TMP/out")"; }
expect 0 search "$TMP/lidx" lastword --no-snippets && [[ "$(hit_ids)" == "long " ]] || fail "whole field: $(cat "$TMP/out")"
expect 0 index "$TMP/lidx2" --jsonl "$TMP/long.jsonl" --max-field-length 100 && out_has '^1 fields were cut at 100 tokens \(--max-field-length\)$'
expect 0 search "$TMP/lidx2" lastword && out_has '^no hits, '

# Stemming: --analyzer english at indexing is recorded and used by search.
cat >"$TMP/stem.jsonl" <<'JSON'
{"id": "s1", "body": "The dog was running home"}
{"id": "s2", "body": "Cats sleep"}
JSON
expect 0 index "$TMP/sidx" --jsonl "$TMP/stem.jsonl" --analyzer english >/dev/null
expect 0 search "$TMP/sidx" runs && {
    [[ "$(hit_ids)" == "s1 " ]] || fail "stemmed search: $(cat "$TMP/out")"
    out_has '^   The dog was \[running\] home$'
}
expect 0 search "$TMP/sidx" sleeping --analyzer standard && out_has '^no hits, '

# A prefix or wildcard past the clause limit still answers, in a constant-score form it
# names; other clause-limit failures stay errors (see below).
expect 0 search "$midx" 's*' --field body --max-clauses 1 && {
    out_has '^hits 1-2 of 2, '
    out_has '^note: body:s\* matches more terms than the clause limit \(1\): its documents are matched with one score'
    out_has '^1\. 1\.0000  '
    out_has '^   \[swap\] and paging$'
}
expect 0 search "$midx" 's*p*' --field body --max-clauses 1 --json && {
    python3 - "$TMP/out" <<'PY' || fail "json notes: $(cat "$TMP/out")"
import json, sys
result = json.load(open(sys.argv[1]))
assert result["total"] == 2 and len(result["notes"]) == 1, result
assert "body:s*p*" in result["notes"][0], result
PY
}
expect 0 search "$midx" 'body:[a TO z]' --field body --max-clauses 1 && {
    out_has '^hits 1-3 of 3, '
    out_has '^note: body:\[a TO z\] matches more terms than the clause limit'
}
expect 0 search "$midx" 'body:s*' --max-clauses 5 && { ! grep -q '^note:' "$TMP/out" || fail "note within the limit: $(cat "$TMP/out")"; }

# An index without the tool's record: its text fields come from its terms.
rm "$midx/vornix-tool.json"
expect 0 search "$midx" tuning && [[ "$(hit_ids)" == "gcide/046090 " ]] || fail "no record, title: $(cat "$TMP/out")"
expect 0 search "$midx" roses && [[ "$(hit_ids)" == "m2 " ]] || fail "no record, body: $(cat "$TMP/out")"
expect 0 search "$midx" id:gcide/046090 && [[ "$(hit_ids)" == "gcide/046090 " ]] || fail "no record, keyword: $(cat "$TMP/out")"

# Failures: nothing on standard output, the library's error or a usage text.
expect_error search "$idx" 'alpha AND ('
err_has '^error 5: '
expect_error search "$idx" ''
err_has '^error 5: the query is empty$'
# Parser messages in plain words with the column; --json keeps the library's own.
expect_error search "$idx" '"alpha beta'
err_has "^error 5: unterminated quote at column 12: the query ends before its closing '\"'$"
expect_error search "$idx" 'title:[a TO' --json
err_has '^\{"error":\{"library_message":"Unterminated inclusive range! 32 12::1","message":"unterminated range at column 12[^"]*","number":5\}\}$'
expect_error search "$idx" alpha gamma delta --max-clauses 2
err_has '^error 10: Too Many Clauses: more than 2 .*; --max-clauses raises it$'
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
