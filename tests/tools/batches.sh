#!/usr/bin/env bash
# The index command's batches: a memory budget per segment, commits on a timer and at the
# end, a merge down to a few segments, and an interrupted run that keeps what it committed.
#
#   batches.sh VORNIX
set -euo pipefail
VORNIX="$1"
source "$(dirname "$0")/lib.sh"

# docs FIRST COUNT: JSON Lines documents with ids FIRST.. and a few repeated words.
docs() {
    awk -v first="$1" -v count="$2" 'BEGIN {
        split("alpha beta gamma delta epsilon zeta eta theta", w, " ")
        for (i = first; i < first + count; i++) {
            printf "{\"id\": \"d%d\", \"body\": \"%s %s %s word%d\"}\n", i, w[i % 8 + 1],
                w[int(i / 8) % 8 + 1], w[int(i / 64) % 8 + 1], i % 1000
        }
    }'
}
# ids INDEX: the sorted ids the index holds, each once.
ids() {
    expect 0 terms "$1" id || return 1
    awk -F'\t' '$1 != 1 {bad = 1} END {exit bad}' "$TMP/out" || fail "an id in several documents"
    cut -f2 "$TMP/out" | sort
}

docs 0 20000 >"$TMP/many.jsonl"

# A budget of 1 MiB writes several segments, each committed; --max-segments merges the
# newest so that two remain; the documents are those of the count policy.
idx="$TMP/budget"
expect 0 index "$idx" --jsonl "$TMP/many.jsonl" --threads 1 --ram-buffer 1 --merge-factor 50 && {
    out_has '^indexed 20000 documents in [0-9.]+ s$'
}
expect 0 info "$idx" && {
    out_has '^documents: 20000$'
    segments=$(awk '/^segments: / {print $2}' "$TMP/out")
    ((segments >= 3)) || fail "a budget of 1 MiB wrote $segments segments for 20000 documents"
}
ids "$idx" >"$TMP/budget.ids"
expect 0 index "$idx" --create --jsonl "$TMP/many.jsonl" --ram-buffer 1 --max-segments 2
expect 0 info "$idx" && out_has '^segments: [12]$'

count="$TMP/count"
expect 0 index "$count" --jsonl "$TMP/many.jsonl" --max-buffered-docs 500
ids "$count" >"$TMP/count.ids"
cmp -s "$TMP/budget.ids" "$TMP/count.ids" || fail "the budget and the count policy hold different ids"
expect 0 terms "$count" body && cp "$TMP/out" "$TMP/count.terms"
expect 0 index "$TMP/budget2" --jsonl "$TMP/many.jsonl" --ram-buffer 1
expect 0 terms "$TMP/budget2" body && {
    cmp -s "$TMP/out" "$TMP/count.terms" || fail "the budget and the count policy hold different terms"
}

# One, two and eight threads: the same documents under the same numbers, the same terms;
# on several threads the runs' segments end merged into one.
for threads in 1 2 8; do
    expect 0 index "$TMP/t$threads" --jsonl "$TMP/many.jsonl" --threads "$threads" --ram-buffer 1 &&
        out_has '^indexed 20000 documents'
    if ((threads > 1)); then
        expect 0 info "$TMP/t$threads" && out_has '^segments: 1$'
    fi
    expect 0 terms "$TMP/t$threads" body && cp "$TMP/out" "$TMP/t$threads.terms"
    cmp -s "$TMP/t$threads.terms" "$TMP/count.terms" || fail "$threads threads: other terms"
    # Document numbers: each id is found under its number in input order (sorted by id text).
    expect 0 search "$TMP/t$threads" 'id:d0 OR id:d777 OR id:d19999' --json --sort id &&
        tr -d ' \n' <"$TMP/out" | grep -o '"doc":[0-9]*' | tr '\n' ' ' >"$TMP/t$threads.docs"
    [[ "$(cat "$TMP/t$threads.docs")" == '"doc":0 "doc":19999 "doc":777 ' ]] ||
        fail "$threads threads: documents numbered $(cat "$TMP/t$threads.docs")"
done

# An interrupted run: standard input stays open after the documents, the tool has
# committed a segment of them when it is stopped, and it reports what is committed.
stopped="$TMP/stopped"
mkfifo "$TMP/feed"
"$VORNIX" index "$stopped" --jsonl - --ram-buffer 1 <"$TMP/feed" >"$TMP/stop.out" 2>"$TMP/stop.err" &
writer=$!
exec 3>"$TMP/feed"
cat "$TMP/many.jsonl" >&3
for ((i = 0; i < 100; i++)); do
    [[ -e "$stopped/segments" ]] && "$VORNIX" info "$stopped" 2>/dev/null | grep -q '^segments: [1-9]' && break
    sleep 0.1
done
kill -INT "$writer"
set +e
wait "$writer"
status=$?
set -e
exec 3>&-
[[ "$status" == 130 ]] || fail "an interrupted index exited $status: $(head -3 "$TMP/stop.err")"
[[ ! -s "$TMP/stop.out" ]] || fail "an interrupted index printed to stdout"
reported=$(sed -n 's/^interrupted; \([0-9]*\) documents committed$/\1/p' "$TMP/stop.err")
[[ -n "$reported" ]] || fail "an interrupted index does not say what it committed: $(cat "$TMP/stop.err")"
expect 0 info "$stopped" && out_has "^documents: $reported\$"
((reported > 0)) || fail "the interrupted run committed nothing"

finish
