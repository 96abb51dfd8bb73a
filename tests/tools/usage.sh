#!/usr/bin/env bash
# Exit statuses of the vornix tool: 0 for help, 1 for usage errors, 2 for library errors.
set -euo pipefail
VORNIX="$1"
source "$(dirname "$0")/lib.sh"

echo '{"id": "1"}' >"$TMP/one.jsonl"
mkdir -p "$TMP/empty"

# The version: one line on standard output, exit 0.
expect 0 --version && {
    [[ "$(cat "$TMP/out")" =~ ^vornix\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: $(cat "$TMP/out")"
}

# Usage errors: exit 1, a short usage text on stderr, nothing on stdout.
expect_usage
expect_usage frobnicate idx
expect_usage index
expect_usage index "$TMP/idx"
expect_error index "$TMP/idx" "$TMP/no-such-file" && err_has "no such file or folder: $TMP/no-such-file"
expect_usage index "$TMP/idx" "$TMP/empty" --jsonl "$TMP/one.jsonl"
expect_usage index "$TMP/idx" --jsonl "$TMP/one.jsonl" --merge-factor 1
expect_usage index "$TMP/idx" --jsonl "$TMP/one.jsonl" --max-buffered-docs 0
expect_usage index "$TMP/idx" --jsonl "$TMP/one.jsonl" --max-field-length -1
expect_usage index "$TMP/idx" --jsonl "$TMP/one.jsonl" --merge-factor many
expect_usage index "$TMP/idx" --jsonl "$TMP/one.jsonl" --analyzer snowball
expect_usage index "$TMP/idx" --jsonl "$TMP/one.jsonl" --store-contents
expect_usage index "$TMP/idx" "$TMP/empty" --keyword id
expect_usage index "$TMP/idx" --jsonl "$TMP/one.jsonl" --no-such-option
expect_usage delete "$TMP/idx" field
expect_usage terms "$TMP/idx"
expect_usage terms "$TMP/idx" contents --top 0
expect_usage merge "$TMP/idx"
expect_usage search "$TMP/idx"
expect_usage info
expect_usage info "$TMP/idx" extra
expect_usage unlock
[[ -e "$TMP/idx" ]] && fail "a usage error created the index folder"

# Help: exit 0, on stdout.
for c in "" index search serve delete optimize merge info terms unlock; do
    # shellcheck disable=SC2086
    expect 0 $c --help && out_has '^Usage: vornix'
done

# Library errors: exit 2, "error N: message" on stderr, nothing on stdout.
expect_error info "$TMP/empty"
expect_error terms "$TMP/empty" contents
expect_error delete "$TMP/empty" id 1
expect_error optimize "$TMP/empty"
expect_error merge "$TMP/idx" "$TMP/empty"
expect_error index "$TMP/idx" --jsonl "$TMP/no-such.jsonl"

# The commands that need no server start without loading one: vornix itself links neither
# the HTTP server nor OpenSSL nor gRPC (its second build, vornix-remote, does).
needed=$(readelf -d "$VORNIX" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in libcpp-httplib libssl libcrypto libgrpc libprotobuf; do
    ! grep -q "^$lib" <<<"$needed" || fail "vornix loads $lib: $(tr '\n' ' ' <<<"$needed")"
done

finish
