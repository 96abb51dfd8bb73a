#!/usr/bin/env bash
# A writer killed with SIGKILL at random moments, many times over, every third run
# re-indexing the previous batch with replacement: after unlock the index always opens,
# every file reads back and checks sound, nothing an earlier run committed is lost, and
# once the next run has started no id is in two documents, but for the ids an --append run
# gave two documents on purpose before, which keep both.
#
#   killed-writer.sh VORNIX [ITERATIONS] [SEED]
set -euo pipefail
VORNIX="$1"
iterations="${2:-20}"
seed="${3:-$RANDOM}"
source "$(dirname "$0")/lib.sh"
echo "seed $seed, $iterations iterations"
RANDOM=$seed

idx="$TMP/idx"
words=(alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi)
# batch N: 1000 documents with ids unique over all batches.
batch() {
    local n="$1" i
    for ((i = 0; i < 1000; i++)); do
        printf '{"id": "b%d-%d", "body": "%s %s %s doc%d"}\n' "$n" "$i" \
            "${words[RANDOM % 16]}" "${words[RANDOM % 16]}" "${words[RANDOM % 16]}" "$i"
    done
}

# 50 ids in two documents each, on purpose: no replacing run, killed or not, nor the
# repair after it, takes one away.
twice=50
for ((i = 0; i < twice; i++)); do
    printf '{"id": "a%d", "body": "kept twice"}\n{"id": "a%d", "body": "kept twice again"}\n' "$i" "$i"
done >"$TMP/twice.jsonl"
expect 0 index "$idx" --jsonl "$TMP/twice.jsonl" --append
expect 0 terms "$idx" id
cut -f2 "$TMP/out" | sort >"$TMP/kept"
# After an optimize, which leaves no deleted document, each id's count is exact.
check_exact_counts() {
    local wrong
    wrong=$(awk -F'\t' '($2 ~ /^a/ && $1 != 2) || ($2 !~ /^a/ && $1 != 1)' "$TMP/out" | head -3)
    [[ -z "$wrong" ]] || fail "$1: ids in the wrong number of documents (count, id): $wrong"
}
# reopen_and_count WHAT: after a kill, unlocked and checked. The next run (here one with
# nothing to add) first deletes the older copies that a killed replacing run may have left
# beside the new ones; then no id is in two live documents and every id kept so far is
# there. The ids found are kept.
reopen_and_count() {
    expect 0 index "$idx" --jsonl /dev/null || return 1
    expect 0 info "$idx" || return 1
    docs=$(awk '/^documents: / {print $2}' "$TMP/out")
    # Reading every id term walks the term dictionary (the ids of deleted copies too): as
    # many live documents as ids means that no id is in two of them.
    expect 0 terms "$idx" id || return 1
    cut -f2 "$TMP/out" | sort >"$TMP/ids"
    [[ "$(wc -l <"$TMP/ids")" == "$((docs - twice))" ]] || fail "$1: $docs documents but $(wc -l <"$TMP/ids") ids, $twice of them given twice on purpose"
    missing=$(comm -23 "$TMP/kept" "$TMP/ids" | head -3)
    [[ -z "$missing" ]] || fail "$1 (seed $seed): committed documents lost: $missing"
    cp "$TMP/ids" "$TMP/kept"
}
for ((it = 0; it < iterations; it++)); do
    # Every third run indexes the previous batch again: its documents replace their own
    # older copies, and the kill may come between the new copies' commit and the deletion.
    if ((it % 3 != 2)); then
        batch "$it" >"$TMP/batch.jsonl"
    fi
    options=(--max-buffered-docs $((RANDOM % 40 + 2)) --merge-factor $((RANDOM % 6 + 2)))
    if ((RANDOM % 3 == 0)); then
        options+=(--no-compound)
    fi
    # Half the runs invert on eight threads, each taking runs of the buffered count.
    if ((RANDOM % 2 == 0)); then
        options+=(--threads 8)
    fi
    "$VORNIX" index "$idx" --jsonl "$TMP/batch.jsonl" "${options[@]}" >/dev/null 2>"$TMP/writer.err" &
    writer=$!
    # Up to 0.4 s: sometimes before the writer starts, mostly in the middle of its merges.
    sleep "0.$(printf '%03d' $((RANDOM % 400)))"
    # A reader beside the running writer sees one whole commit: nothing committed before
    # missing. What it saw was committed, so it must outlive the kill.
    # A writer that commits all the time may keep it from the commit lock, which it polls
    # once a second for 10 s: then it reports so and has seen nothing.
    had_index=0
    [[ -e "$idx/segments" ]] && had_index=1
    run terms "$idx" id
    if [[ "$status" == 2 ]] && grep -q '^error 1: Lock obtain timed out' "$TMP/err"; then
        echo "iteration $it: the reader beside the writer timed out on the commit lock"
    elif ((had_index)) && [[ "$status" != 0 ]]; then
        fail "iteration $it: a reader beside the writer failed: $(head -1 "$TMP/err")"
    elif [[ "$status" == 0 ]]; then
        cut -f2 "$TMP/out" | sort >"$TMP/seen"
        missing=$(comm -23 "$TMP/kept" "$TMP/seen" | head -3)
        [[ -z "$missing" ]] || fail "iteration $it: a reader beside the writer misses $missing"
        cp "$TMP/seen" "$TMP/kept"
    fi
    # The checker beside the writer sees a whole commit too: files of segments the writer
    # has not committed yet are only warnings.
    if ((had_index)); then
        run check "$idx" --quick
        if [[ "$status" == 2 ]] && grep -q '^error 1: Lock obtain timed out' "$TMP/err"; then
            echo "iteration $it: the checker beside the writer timed out on the commit lock"
        elif [[ "$status" != 0 ]]; then
            fail "iteration $it: the checker beside the writer found damage: $(grep -m3 -E '^(fault|error)' "$TMP/out" "$TMP/err")"
        fi
    fi
    kill -9 "$writer" 2>/dev/null || true
    wait "$writer" 2>/dev/null || true

    if [[ ! -e "$idx/segments" ]]; then
        # Killed before the first commit of the first run: nothing to check yet.
        "$VORNIX" unlock "$idx" >/dev/null 2>&1 || true
        continue
    fi
    expect 0 unlock "$idx" || break
    # Whatever the kill left behind, the committed index reads whole; what the writer did
    # not finish is at most left over.
    expect 0 check "$idx" || { grep -m5 '^fault' "$TMP/out" >&2; break; }
    reopen_and_count "iteration $it" || break
    expect 0 terms "$idx" body >/dev/null || break
    # Every few rounds, merge everything: that reads every file of every segment.
    if ((it % 5 == 4)); then
        expect 0 optimize "$idx" || break
        expect 0 terms "$idx" id || break
        check_exact_counts "iteration $it"
        cut -f2 "$TMP/out" | sort | cmp -s - "$TMP/kept" || fail "iteration $it: optimize changed the documents"
    fi
    ((failures == 0)) || break
done

# Eight threads end by merging their runs' segments into one, on eight threads when they
# hold enough postings to cut: a batch of 40000 documents, killed at a random moment after
# several of its runs are in (within half the time the first, unkilled, run took). Nothing
# committed is lost, the killed merge's files are left over at most, and the next run goes
# on from the runs' segments.
big() {
    awk -v n="$1" -v seed="$RANDOM" 'BEGIN {
        srand(seed)
        for (i = 0; i < 40000; i++) {
            body = ""
            vocabulary = (i % 3 == 0) ? 30 : (i % 3 == 1 ? 300 : 3000)
            for (w = 0; w < 25; w++) body = body " w" int(rand() * vocabulary)
            printf "{\"id\": \"m%d-%d\", \"body\": \"%s\"}\n", n, i, body
        }
    }'
}
merge_kills="${MERGE_KILLS:-$(((iterations + 3) / 4))}"
elapsed_ms=0
killed_in_merge=0
for ((it = 0; it < merge_kills && failures == 0; it++)); do
    big "$it" >"$TMP/big.jsonl"
    options=(--threads 8 --ram-buffer $((RANDOM % 2 + 1)))
    if ((RANDOM % 3 == 0)); then
        options+=(--no-compound)
    fi
    expect 0 info "$idx" || break
    segments_before=$(awk '/^segments: / {print $2}' "$TMP/out")
    start=$(date +%s%N)
    "$VORNIX" index "$idx" --jsonl "$TMP/big.jsonl" "${options[@]}" >/dev/null 2>"$TMP/writer.err" &
    writer=$!
    if ((it == 0)); then
        wait "$writer" || fail "the merge of eight threads failed: $(head -1 "$TMP/writer.err")"
        elapsed_ms=$((($(date +%s%N) - start) / 1000000 + 1))
    else
        # Once several runs are in, a random part of the time a whole run took.
        files_before=$(ls "$idx" | wc -l)
        while kill -0 "$writer" 2>/dev/null && (($(ls "$idx" | wc -l) < files_before + 8)); do
            sleep 0.005
        done
        delay=$((RANDOM % (elapsed_ms / 2 + 1)))
        sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
        kill -9 "$writer" 2>/dev/null || true
        wait "$writer" 2>/dev/null || true
    fi
    expect 0 unlock "$idx" || break
    expect 0 check "$idx" || { grep -m5 '^fault' "$TMP/out" >&2; break; }
    expect 0 info "$idx" || break
    segments=$(awk '/^segments: / {print $2}' "$TMP/out")
    # More than one new segment: the runs were in, their merge was not.
    ((segments > segments_before + 1)) && killed_in_merge=$((killed_in_merge + 1))
    reopen_and_count "merge kill $it" || break
done
echo "$merge_kills runs of eight threads ($elapsed_ms ms unkilled), $killed_in_merge killed between their runs' commits and the merge's"
if ((failures == 0)); then
    expect 0 optimize "$idx"
    expect 0 terms "$idx" id && check_exact_counts "at the end"
fi
echo "$(wc -l <"$TMP/kept") ids survived"
finish
