#!/usr/bin/env bash
# vornix index on a full file system, and vornix on a read-only one: the error names the file and the system's reason,
# the last line counts the documents of the run that are committed, the index keeps its
# last commit, and a retry with more room adds each document once. Needs a small tmpfs,
# so it runs where the test may mount one (as root) and says it skipped otherwise.
set -euo pipefail
VORNIX="$1"
source "$(dirname "$0")/lib.sh"

mnt="$TMP/small"
mkdir -p "$mnt"
if ! mount -t tmpfs -o size=600k tmpfs "$mnt" 2>/dev/null; then
    echo "skipped: cannot mount a tmpfs here"
    exit 0
fi
trap 'umount "$mnt" 2>/dev/null || true; rm -rf "$TMP"' EXIT

# 3000 documents of 60 words from 5000: about 1 MB of text, more than the file system holds.
awk 'BEGIN {
    srand(7)
    for (i = 0; i < 3000; i++) {
        body = ""
        for (w = 0; w < 60; w++) body = body " w" int(rand() * 5000)
        printf "{\"id\": \"%d\", \"body\": \"%s\"}\n", i, body
    }
}' >"$TMP/big.jsonl"

# Small segments, so that some are committed before the file system is full.
expect_error index "$mnt/idx" --jsonl "$TMP/big.jsonl" --max-buffered-docs 100 && {
    err_has "^error 1: File IO Write error: $mnt/idx/[^:]+: No space left on device$"
    last=$(tail -1 "$TMP/err")
    [[ "$last" =~ ^([0-9]+)\ documents\ of\ this\ run\ are\ committed$ ]] ||
        fail "last line does not count the committed documents: $last"
    committed="${BASH_REMATCH[1]:-0}"
    ((committed > 0)) || fail "nothing was committed before the file system was full"
}
expect 0 info "$mnt/idx" && out_has "^documents: ${committed:-x}$"

# With room again, the retry replaces what the failed run committed.
cp -r "$mnt/idx" "$TMP/roomy"
"$VORNIX" unlock "$TMP/roomy" >/dev/null 2>&1 || true
expect 0 index "$TMP/roomy" --jsonl "$TMP/big.jsonl" && out_has "^replaced ${committed:-x} documents holding the same id$"
expect 0 info "$TMP/roomy" && out_has '^documents: 3000$'

# A read-only file system: searching works without the commit lock; writing says why not.
umount "$mnt"
mount -t tmpfs -o size=4m tmpfs "$mnt"
cp -r "$TMP/roomy" "$mnt/ro"
mount -o remount,ro "$mnt"
expect 0 search "$mnt/ro" w17 --limit 1 && out_has '^hits 1-1 of [0-9]+'
expect 0 info "$mnt/ro" && out_has '^documents: 3000$'
expect_error index "$mnt/ro" --jsonl "$TMP/big.jsonl" &&
    err_has "^error 1: Cannot create lock file: $mnt/ro/vornix-[0-9a-f]+-write.lock: Read-only file system$"
finish
