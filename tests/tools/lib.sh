# Helpers of the tool's shell tests; sourced with the tool's path in $VORNIX.

failures=0
TMP=$(mktemp -d "${TMPDIR:-/tmp}/vornix-tool-test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run ARGS...: runs the tool, leaving the status in $status and the output in $TMP/out, $TMP/err.
run() {
    set +e
    "$VORNIX" "$@" >"$TMP/out" 2>"$TMP/err"
    status=$?
    set -e
}

# expect STATUS ARGS...: runs the tool and checks its exit status.
expect() {
    local want="$1"
    shift
    run "$@"
    if [[ "$status" != "$want" ]]; then
        fail "vornix $* exited $status, expected $want; stderr: $(head -3 "$TMP/err")"
        return 1
    fi
    return 0
}

# expect_usage ARGS...: exit 1, a usage text on stderr, nothing on stdout.
expect_usage() {
    expect 1 "$@" || return 0
    grep -q '^usage: vornix' "$TMP/err" || fail "vornix $*: no usage text on stderr"
    [[ ! -s "$TMP/out" ]] || fail "vornix $*: printed to stdout on a usage error"
}

# expect_error ARGS...: exit 2, "error N: ..." on stderr, nothing on stdout.
expect_error() {
    expect 2 "$@" || return 0
    grep -Eq '^error [0-9]+: .+' "$TMP/err" || fail "vornix $*: no 'error N:' line: $(cat "$TMP/err")"
    [[ ! -s "$TMP/out" ]] || fail "vornix $*: printed to stdout on failure"
}

# out_has TEXT / err_has TEXT: the last run's output holds a line matching the regex.
out_has() { grep -Eq -- "$1" "$TMP/out" || fail "stdout lacks /$1/: $(head -5 "$TMP/out")"; }
err_has() { grep -Eq -- "$1" "$TMP/err" || fail "stderr lacks /$1/: $(head -5 "$TMP/err")"; }

finish() {
    if ((failures > 0)); then
        echo "$failures failed" >&2
        exit 1
    fi
    echo "all passed"
}
