#!/usr/bin/env bash
# Builds the indexing benchmark's corpus: real text from Debian packages, as JSON Lines.
#
#   bench/setup-corpus.sh [--force]
#
# Writes bench/corpus/corpus.jsonl (one {"id", "title", "body"} object a line) and
# bench/corpus/corpus.stats.json (documents, text bytes, per source). Installs the
# packages it reads from when they are missing. Does nothing when the corpus of this
# recipe is already there, unless --force is given.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$here/corpus"
recipe=3 # bump when the sources or the conversion change

force=0
for a in "$@"; do
    case "$a" in
    --force) force=1 ;;
    -h | --help)
        sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    *)
        echo "usage: $0 [--force]" >&2
        exit 1
        ;;
    esac
done

if ((force == 0)) && [[ -f "$out/corpus.jsonl" && -f "$out/corpus.stats.json" ]] &&
    grep -q "\"recipe\": $recipe," "$out/corpus.stats.json"; then
    echo "corpus present: $out/corpus.jsonl" >&2
    exit 0
fi

kernel=linux-source-6.1
packages=(python3 dict-gcide dict-wn dict-foldoc python3.11-doc perl-doc "$kernel" xz-utils)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if ((${#missing[@]} > 0)); then
    echo "installing: ${missing[*]}" >&2
    sudo=""
    if [[ $(id -u) -ne 0 ]]; then
        sudo="sudo"
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$out"
work="$(mktemp -d "$out/tmp.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Only the kernel's Documentation folder is unpacked from its source tarball.
echo "unpacking the kernel's Documentation" >&2
tar -xJf "/usr/src/$kernel.tar.xz" -C "$work" "$kernel/Documentation"

echo "writing JSON Lines" >&2
python3 "$here/corpus-to-jsonl.py" --recipe "$recipe" \
    --dict /usr/share/dictd/gcide --dict /usr/share/dictd/wn --dict /usr/share/dictd/foldoc \
    --tree python=/usr/share/doc/python3.11/html/_sources:.txt \
    --tree perl=/usr/share/perl/5.36/pod:.pod \
    --tree kernel="$work/$kernel/Documentation:.rst,.txt" \
    --out "$work/corpus.jsonl" --stats "$work/corpus.stats.json"

mv "$work/corpus.jsonl" "$out/corpus.jsonl"
mv "$work/corpus.stats.json" "$out/corpus.stats.json"
cat "$out/corpus.stats.json" >&2
