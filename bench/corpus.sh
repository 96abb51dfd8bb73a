# The benchmark corpus for the bench scripts; sourced by them.

# Leaves `corpus` as given, or builds the fixed corpus and points `corpus` at it; exits
# when the file is not there. Requires: `here` is the bench folder.
bench_require_corpus() {
    if [[ -z "$corpus" ]]; then
        "$here/setup-corpus.sh"
        corpus="$here/corpus/corpus.jsonl"
    fi
    [[ -f "$corpus" ]] || {
        echo "no corpus at $corpus" >&2
        exit 1
    }
}
