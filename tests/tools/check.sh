#!/usr/bin/env bash
# The check command end to end: sound indexes pass, damage is reported with exit 2, the
# index is left as it was, and a wrong path is an error.
set -euo pipefail
VORNIX="$1"
source "$(dirname "$0")/lib.sh"

mkdir -p "$TMP/empty"
expect_usage check
expect_usage check "$TMP/idx" extra
expect_usage check "$TMP/idx" --deep
expect 0 check --help && out_has '^Usage: vornix'
expect_error check "$TMP/empty"
expect_error check "$TMP/no-such"
[[ ! -e "$TMP/no-such" ]] || fail "check created the folder it was given"

for ((i = 0; i < 300; i++)); do
    printf '{"id": "%d", "title": "doc %d", "body": "alpha beta%d gamma%d common words here"}\n' \
        "$i" "$i" $((i % 17)) $((i % 5))
done >"$TMP/docs.jsonl"

digest() { (cd "$1" && find . -type f | sort | xargs md5sum); }

for kind in compound loose; do
    idx="$TMP/idx-$kind"
    options=(--max-buffered-docs 20)
    [[ "$kind" == loose ]] && options+=(--no-compound)
    expect 0 index "$idx" --jsonl "$TMP/docs.jsonl" "${options[@]}"
    expect 0 delete "$idx" id 7
    before=$(digest "$idx")
    expect 0 check "$idx" && {
        out_has '^sound$'
        out_has '^segments: [0-9]+, documents: 300, deleted: 1$'
        out_has '^full check: [0-9.]+ MB in [0-9.]+ s \([0-9.]+ MB/s\)$'
        out_has '^per second: [0-9]+ documents, [0-9]+ terms, [0-9]+ postings$'
    }
    expect 0 check "$idx" --quick && {
        out_has '^quick check: '
        out_has '^sound$'
    }
    expect 0 check "$idx" --json && {
        python3 -c 'import json, sys; r = json.load(sys.stdin); assert r["sound"] and r["documents"] == 300 and r["postings"] > 300 and r["findings"] == [], r' \
            <"$TMP/out" || fail "$kind: --json: $(cat "$TMP/out")"
    }
    [[ "$(digest "$idx")" == "$before" ]] || fail "$kind: check changed the index"

    # A file the catalogue does not use is a warning, not damage.
    printf 'xyz' >"$idx/_zzz.frq"
    expect 0 check "$idx" && {
        out_has '^warning: _zzz\.frq: left over'
        out_has '^sound \(1 warnings\)$'
    }
    rm "$idx/_zzz.frq"

    # A truncated file: exit 2, the report on stdout naming the file.
    victim=$(cd "$idx" && ls -S | grep -E '\.(cfs|frq)$' | head -1)
    cp "$idx/$victim" "$TMP/saved"
    truncate -s -3 "$idx/$victim"
    expect 2 check "$idx" && {
        out_has '^fault: _[0-9a-z]+\.[a-z0-9]+'
        out_has '^damaged: [0-9]+ faults'
    }
    expect 2 check "$idx" --json && {
        python3 -c 'import json, sys; r = json.load(sys.stdin); assert not r["sound"] and r["faults"] > 0 and r["findings"][0]["kind"] == "fault", r' \
            <"$TMP/out" || fail "$kind: --json of a damaged index: $(cat "$TMP/out")"
    }
    cp "$TMP/saved" "$idx/$victim"
    expect 0 check "$idx"
done

finish
