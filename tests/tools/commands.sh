#!/usr/bin/env bash
# The index commands of the vornix tool end to end, on small real indexes.
set -euo pipefail
VORNIX="$1"
source "$(dirname "$0")/lib.sh"

# --- text files and folders --------------------------------------------------------------
docs="$TMP/docs"
mkdir -p "$docs/sub"
printf 'alpha beta\n' >"$docs/a.txt"
printf 'Beta GAMMA\n' >"$docs/sub/b.txt"
printf 'gamma delta alpha\n' >"$docs/c.txt"
printf 'bin\0ary alpha\n' >"$docs/blob.dat"
# The index lives inside the folder it indexes: its own files must not be indexed.
idx="$docs/idx"

expect 0 index "$idx" "$docs" && {
    out_has '^indexed 3 documents in [0-9.]+ s$'
    out_has '^skipped 1 binary files$'
}
expect 0 info "$idx" && {
    out_has '^documents: 3$'
    out_has '^deleted: 0$'
    out_has '^  contents: indexed$'
    out_has '^  path: indexed$'
    out_has '^  modified: indexed$'
    out_has '^analyzer: standard$'
    out_has '^locked: no$'
    out_has '^  vornix-tool\.json: [0-9]+ \(not an index file\)$'
}
expect 0 terms "$idx" contents && {
    [[ "$(cat "$TMP/out")" == $'2\talpha\n2\tbeta\n1\tdelta\n2\tgamma' ]] ||
        fail "terms of contents: $(cat "$TMP/out")"
}
expect 0 terms "$idx" contents --top 2 && {
    [[ "$(cat "$TMP/out")" == $'2\talpha\n2\tbeta' ]] || fail "top terms: $(cat "$TMP/out")"
}
expect 0 terms "$idx" path && {
    [[ "$(cut -f2 "$TMP/out" | sort)" == "$(printf '%s\n' "$docs/a.txt" "$docs/c.txt" "$docs/sub/b.txt" | sort)" ]] ||
        fail "paths: $(cat "$TMP/out")"
}
expect 0 terms "$idx" modified && {
    grep -Eq $'^[1-3]\t[0-9a-z]{9}$' "$TMP/out" || fail "modified is not date text: $(cat "$TMP/out")"
}

# Appending keeps what is there; --create starts afresh.
printf 'epsilon\n' >"$TMP/e.txt"
expect 0 index "$idx" "$TMP/e.txt" && out_has '^indexed 1 documents'
expect 0 info "$idx" && out_has '^documents: 4$'
expect 0 index "$idx" --create "$TMP/e.txt"
expect 0 info "$idx" && out_has '^documents: 1$'

# --- JSON Lines ----------------------------------------------------------------------------
cat >"$TMP/docs.jsonl" <<'JSON'
{"id": "1", "title": "First", "body": "red green blue"}
{"id": "2", "title": "Second", "body": "green blue"}
this line is broken
{"id": "3", "title": "Third", "body": "blue", "tags": ["x", "y"]}
["an", "array"]
{"id": "4", "title": "Fourth", "body": "red"}
JSON
j="$TMP/j"
expect 0 index "$j" --jsonl "$TMP/docs.jsonl" && {
    out_has '^skipped 2 lines that are not JSON objects$'
    out_has '^indexed 4 documents in'
    err_has '^line 3 skipped: not a JSON object'
    err_has '^line 5 skipped: not a JSON object'
}
expect 0 info "$j" && {
    out_has '^documents: 4$'
    for f in id title body tags; do out_has "^  $f: indexed$"; done
}
expect 0 terms "$j" id && {
    [[ "$(cat "$TMP/out")" == $'1\t1\n1\t2\n1\t3\n1\t4' ]] || fail "ids: $(cat "$TMP/out")"
}
expect 0 terms "$j" body --top 1 && {
    [[ "$(cat "$TMP/out")" == $'3\tblue' ]] || fail "top body term: $(cat "$TMP/out")"
}
# Standard input, --no-store and a keyword field of our own.
s="$TMP/s"
printf '{"key": "K 1", "body": "one"}\n{"key": "K 2", "body": "two"}\n' |
    "$VORNIX" index "$s" --jsonl - --no-store --keyword key >"$TMP/out" 2>"$TMP/err" ||
    fail "indexing standard input: $(cat "$TMP/err")"
out_has '^indexed 2 documents'
expect 0 terms "$s" key && {
    [[ "$(cat "$TMP/out")" == $'1\tK 1\n1\tK 2' ]] || fail "keyword terms: $(cat "$TMP/out")"
}

# --- delete, optimize, merge ----------------------------------------------------------------
expect 0 delete "$j" id 2 && out_has '^deleted 1 documents$'
expect 0 delete "$j" id 2 && out_has '^deleted 0 documents$'
expect 0 delete "$j" body red && out_has '^deleted 2 documents$'
expect 0 info "$j" && {
    out_has '^documents: 1$'
    out_has '^deleted: 3$'
}
expect 0 optimize "$j" && out_has "^optimized $j: 1 documents$"
expect 0 info "$j" && {
    out_has '^documents: 1$'
    out_has '^deleted: 0$'
    out_has '^segments: 1$'
}
expect 0 terms "$j" id && { [[ "$(cat "$TMP/out")" == $'1\t3' ]] || fail "after optimize: $(cat "$TMP/out")"; }

expect 0 merge "$j" "$s" "$idx" && out_has "^merged 2 indexes into $j: 4 documents$"
expect 0 info "$j" && out_has '^documents: 4$'
expect 0 terms "$j" key && { [[ "$(wc -l <"$TMP/out")" == 2 ]] || fail "merged keys: $(cat "$TMP/out")"; }
expect_usage merge "$j" "$j"
expect 0 merge "$TMP/fresh" "$s" && out_has "^merged 1 indexes into $TMP/fresh: 2 documents$"

# --- writer settings and the recorded analyzer ----------------------------------------------
printf '{"id": "1", "body": "one two three four"}\n' >"$TMP/long.jsonl"
expect 0 index "$TMP/short" --jsonl "$TMP/long.jsonl" --max-field-length 2 --no-compound
expect 0 terms "$TMP/short" body && {
    [[ "$(cut -f2 "$TMP/out" | tr '\n' ' ')" == "one two " ]] || fail "max-field-length: $(cat "$TMP/out")"
}
expect 0 info "$TMP/short" && {
    grep -q '\.cfs:' "$TMP/out" && fail "--no-compound wrote a compound file"
    out_has '^  _[0-9a-z]+\.frq: '
}
expect 0 index "$TMP/short" --jsonl "$TMP/long.jsonl" --create --optimize
expect 0 info "$TMP/short" && out_has '^  _[0-9a-z]+\.cfs: '

printf '{"id": "1", "body": "Hello World"}\n' >"$TMP/kw.jsonl"
expect 0 index "$TMP/kw" --jsonl "$TMP/kw.jsonl" --analyzer keyword
expect 0 info "$TMP/kw" && out_has '^analyzer: keyword$'
printf '{"id": "2", "body": "Other Text"}\n' >"$TMP/kw2.jsonl"
expect 0 index "$TMP/kw" --jsonl "$TMP/kw2.jsonl"
expect 0 terms "$TMP/kw" body && {
    [[ "$(cat "$TMP/out")" == $'1\tHello World\n1\tOther Text' ]] ||
        fail "appending did not keep the recorded analyzer: $(cat "$TMP/out")"
}

# --- locks ------------------------------------------------------------------------------------
# hold_lock INDEX: starts a writer on INDEX that waits for documents on descriptor 7 and
# so holds the index's lock; its pid goes to $holder.
hold_lock() {
    rm -f "$TMP/feed"
    mkfifo "$TMP/feed"
    "$VORNIX" index "$1" --jsonl - <"$TMP/feed" >"$TMP/held.out" 2>"$TMP/held.err" &
    holder=$!
    exec 7>"$TMP/feed"
    # The lock file is made first and its holder written into it next: wait for both.
    for _ in $(seq 50); do
        "$VORNIX" info "$1" 2>/dev/null | grep -q '^  write.lock: held by process' && return 0
        sleep 0.1
    done
    fail "the writer on $1 never took the lock: $(cat "$TMP/held.err")"
}

# A writer waiting for input holds the lock; a second writer fails with the hint.
hold_lock "$j"
expect_error index "$j" --jsonl "$TMP/long.jsonl" && {
    err_has '^error 1: .*Lock obtain timed out'
    err_has "^write.lock held by process $holder on host .* \\(running\\)$"
    err_has '^hint: another writer is working on the index'
}
expect_error delete "$j" id 3 && err_has '^error 1: .*Lock obtain timed out'
# The lock file records its holder: info shows it, unlock refuses while it runs.
expect 0 info "$j" && out_has "^  write.lock: held by process $holder on host [^ ]+ since [0-9-]+ [0-9:]+ UTC \(running\)$"
expect 2 unlock "$j" && err_has "held by process $holder.*--force"
expect 0 info "$j" && out_has '^locked: yes$'
echo '{"id": "held"}' >&7
exec 7>&-
wait "$holder" || fail "the holding writer failed: $(cat "$TMP/held.err")"
grep -q '^indexed 1 documents' "$TMP/held.out" || fail "holding writer: $(cat "$TMP/held.out")"
expect 0 info "$j" && { out_has '^documents: 5$'; out_has '^locked: no$'; }

# A writer killed while it holds the lock leaves the lock behind; unlock removes it.
hold_lock "$j"
kill -9 "$holder"
wait "$holder" 2>/dev/null || true
exec 7>&-
expect 0 info "$j" && { out_has '^locked: yes$'; out_has '^  write.lock: held by process [0-9]+ .*\(no longer running\)$'; }
expect 0 unlock "$j" && out_has "^removed the lock files of $j$"
expect 0 unlock "$j" && out_has "^$j was not locked$"
expect 0 index "$j" --jsonl "$TMP/long.jsonl" && out_has '^indexed 1 documents'
expect 0 info "$j" && out_has '^documents: 6$'
# --force removes the lock of a running holder.
hold_lock "$j"
expect 0 unlock "$j" --force && out_has "^removed the lock files of $j$"
exec 7>&-
wait "$holder" || true

# --- re-indexing, lost catalogues, missing inputs, characters the index cannot store --------
r="$TMP/r"
printf '{"id": "1", "body": "first"}\n{"id": "2", "body": "second"}\n' >"$TMP/r1.jsonl"
printf '{"id": "2", "body": "second again"}\n{"id": "3", "body": "third"}\n' >"$TMP/r2.jsonl"
expect 0 index "$r" --jsonl "$TMP/r1.jsonl"
# A re-run, and a run overlapping it, replace by key; --append adds regardless.
expect 0 index "$r" --jsonl "$TMP/r1.jsonl" && out_has '^replaced 2 documents holding the same id$'
expect 0 index "$r" --jsonl "$TMP/r2.jsonl" && out_has '^replaced 1 documents holding the same id$'
expect 0 info "$r" && out_has '^documents: 3$'
expect 0 optimize "$r"
expect 0 terms "$r" id && {
    [[ "$(cat "$TMP/out")" == $'1\t1\n1\t2\n1\t3' ]] || fail "replaced ids: $(cat "$TMP/out")"
}
expect 0 terms "$r" body && out_has $'^1\tagain$'
expect 0 index "$r" --jsonl "$TMP/r2.jsonl" --append
expect 0 info "$r" && out_has '^documents: 5$'
# A new index keeps the last of the documents its input gives one key.
printf '{"id": "7", "body": "old"}\n{"id": "8", "body": "other"}\n{"id": "7", "body": "new"}\n' \
    >"$TMP/twice.jsonl"
expect 0 index "$TMP/twice" --create --jsonl "$TMP/twice.jsonl" &&
    out_has '^replaced 1 documents holding the same id$'
expect 0 info "$TMP/twice" && out_has '^documents: 2$'
expect 0 search "$TMP/twice" old && out_has '^no hits'
expect 0 search "$TMP/twice" new && out_has '^hits 1-1 of 1,'
# Three copies of one key and two of another among single ones: the newest of each stays.
printf '{"id": "%s", "body": "%s"}\n' a a1 b b1 a a2 c c1 b b2 a a3 d d1 >"$TMP/thrice.jsonl"
expect 0 index "$TMP/thrice" --create --jsonl "$TMP/thrice.jsonl" &&
    out_has '^replaced 3 documents holding the same id$'
expect 0 info "$TMP/thrice" && out_has '^documents: 4$'
expect 0 search "$TMP/thrice" a3 b2 c1 d1 && out_has '^hits 1-4 of 4,'
expect 0 search "$TMP/thrice" a1 a2 b1 && out_has '^no hits'
# Files replace by path.
expect 0 index "$TMP/rf" "$docs/a.txt" "$docs/c.txt"
expect 0 index "$TMP/rf" "$docs/a.txt" && out_has '^replaced 1 documents holding the same path$'
expect 0 info "$TMP/rf" && out_has '^documents: 2$'

# A replacing run killed after its new copies were committed (its marker written by hand
# here) is finished by the next run, which touches only that run's keys and only those
# whose new copy is in: "2" loses its older copy; "1", given twice with --append, and "3",
# whose new copy never came, keep theirs.
k="$TMP/k"
printf '{"id": "1", "body": "one"}\n{"id": "2", "body": "two"}\n{"id": "3", "body": "three"}\n' >"$TMP/k1.jsonl"
printf '{"id": "1", "body": "one again"}\n' >"$TMP/k2.jsonl"
printf '{"id": "2", "body": "two new"}\n' >"$TMP/k3.jsonl"
expect 0 index "$k" --jsonl "$TMP/k1.jsonl"
expect 0 index "$k" --jsonl "$TMP/k2.jsonl" --append
expect 0 index "$k" --jsonl "$TMP/k3.jsonl" --append
printf 'field id\nlive-before 4\nkey 2\nkey 3\nkey 1\nkey 3\n' >"$k/vornix-tool.replacing"
expect 0 info "$k" && out_has '^unfinished replacement: 4 keys of id \(the next index'
expect 0 index "$k" --jsonl /dev/null
[[ ! -e "$k/vornix-tool.replacing" ]] || fail "the finished replacement left its marker"
expect 0 optimize "$k"
expect 0 terms "$k" id && {
    [[ "$(cat "$TMP/out")" == $'2\t1\n1\t2\n1\t3' ]] || fail "finished replacement: $(cat "$TMP/out")"
}
expect 0 terms "$k" body && out_has $'^1\tnew$'

# A folder whose catalogue was lost is refused, and keeps its files; --create erases.
mkdir -p "$TMP/lost"
cp "$r"/*.cfs "$TMP/lost/"
before=$(ls "$TMP/lost")
expect_error index "$TMP/lost" --jsonl "$TMP/r1.jsonl" && err_has 'holds [0-9]+ index files .*no catalogue "segments"'
[[ "$(ls "$TMP/lost")" == "$before" ]] || fail "a refused run changed the folder: $(ls "$TMP/lost")"
expect 0 index "$TMP/lost" --jsonl "$TMP/r1.jsonl" --create
expect 0 info "$TMP/lost" && out_has '^documents: 2$'

# A missing path is an error after the rest is indexed; skipped lines fail with --strict.
expect 2 index "$TMP/miss" "$docs/a.txt" "$TMP/nonexistent" && {
    err_has "^skipped $TMP/nonexistent: No such file or directory$"
    err_has '^indexed 1 documents'
    [[ ! -s "$TMP/out" ]] || fail "printed to stdout on failure"
}
expect 0 info "$TMP/miss" && out_has '^documents: 1$'
expect 2 index "$TMP/strict" --jsonl "$TMP/docs.jsonl" --strict && err_has '^skipped 2 lines'
expect 0 info "$TMP/strict" && out_has '^documents: 4$'

# A NUL in a text ends nothing: it is replaced, counted, and the words after it found.
printf '{"id": "n", "body": "abc\\u0000def ghi"}\n' >"$TMP/nul.jsonl"
# Also several, side by side and at both ends of a value, in more than one field.
printf '{"id": "m", "title": "\\u0000jkl\\u0000", "body": "mno\\u0000\\u0000pqr"}\n' >>"$TMP/nul.jsonl"
expect 0 index "$TMP/nul" --jsonl "$TMP/nul.jsonl" && out_has '^replaced 5 NUL characters by spaces$'
expect 0 terms "$TMP/nul" body && {
    [[ "$(cut -f2 "$TMP/out" | tr '\n' ' ')" == "abc def ghi mno pqr " ]] ||
        fail "NUL terms: $(cat "$TMP/out")"
}

# Sorting by a tokenized field is refused, naming the field; a keyword field sorts.
printf '{"id": "b", "title": "red fox", "body": "x"}\n{"id": "a", "title": "cat", "body": "x"}\n' >"$TMP/st.jsonl"
expect 0 index "$TMP/st" --jsonl "$TMP/st.jsonl"
expect_error search "$TMP/st" x --sort title && {
    err_has 'cannot sort by field "title": .*tokenized'
    err_has '^hint: .*--sortable FIELD'
}
expect 0 search "$TMP/st" x --sort id --json && out_has '"total": ?2'

finish
