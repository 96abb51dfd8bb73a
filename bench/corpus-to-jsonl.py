#!/usr/bin/env python3
"""Turns dictd dictionaries and folders of text files into one JSON Lines corpus.

Each document is one object a line: {"id": ..., "title": ..., "body": ...}.
Dictionaries give one document per entry (headwords sharing an entry give one
document); folders give one document per file. The order is fixed, so the same
packages always give the same corpus.
"""
import argparse
import gzip
import json
import os
import sys

B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
B64_VALUE = {c: i for i, c in enumerate(B64)}


def b64_number(text):
    n = 0
    for c in text:
        n = n * 64 + B64_VALUE[c]
    return n


def dict_documents(base):
    name = os.path.basename(base)
    with gzip.open(base + ".dict.dz", "rb") as f:
        data = f.read()
    seen = set()
    with open(base + ".index", "r", encoding="utf-8", errors="replace") as index:
        for line in index:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 3 or parts[0].startswith("00-database") or parts[0].startswith("00-"):
                continue
            offset, length = b64_number(parts[1]), b64_number(parts[2])
            if offset in seen:
                continue
            seen.add(offset)
            body = data[offset:offset + length].decode("utf-8", errors="replace").strip()
            yield {"id": f"{name}:{len(seen)}", "title": parts[0], "body": body}


def first_title(text):
    for line in text.splitlines():
        s = line.strip().strip("=#*-~^`:").strip()
        if s.startswith(".. ") or s.startswith("SPDX-License") or not s:
            continue
        if s.startswith("=head1") or s.startswith("=pod") or s.startswith("=encoding"):
            s = s.split(None, 1)[1] if " " in s else ""
            if not s or s in ("NAME",):
                continue
        return s[:200]
    return ""


def tree_documents(label, root, suffixes):
    paths = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for f in files:
            if any(f.endswith(s) for s in suffixes):
                paths.append(os.path.join(folder, f))
    paths.sort()
    for p in paths:
        with open(p, "rb") as f:
            raw = f.read()
        text = raw.decode("utf-8", errors="replace")
        if not text.strip():
            continue
        rel = os.path.relpath(p, root)
        yield {"id": f"{label}:{rel}", "title": first_title(text), "body": text}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--recipe", type=int, required=True)
    ap.add_argument("--dict", action="append", default=[], help="dictd base path")
    ap.add_argument("--tree", action="append", default=[], help="LABEL=FOLDER:.ext,.ext")
    ap.add_argument("--out", required=True)
    ap.add_argument("--stats", required=True)
    args = ap.parse_args()

    sources = []
    for base in args.dict:
        sources.append((os.path.basename(base), dict_documents(base)))
    for plan in args.tree:
        label, rest = plan.split("=", 1)
        root, exts = rest.rsplit(":", 1)
        sources.append((label, tree_documents(label, root, exts.split(","))))

    stats = {"recipe": args.recipe, "documents": 0, "text_bytes": 0, "file_bytes": 0,
             "sources": {}}
    with open(args.out, "w", encoding="utf-8") as out:
        for label, docs in sources:
            count = size = 0
            for doc in docs:
                line = json.dumps(doc, ensure_ascii=False)
                out.write(line)
                out.write("\n")
                count += 1
                size += sum(len(v.encode("utf-8")) for v in doc.values())
                stats["file_bytes"] += len(line.encode("utf-8")) + 1
            stats["sources"][label] = {"documents": count, "text_bytes": size}
            stats["documents"] += count
            stats["text_bytes"] += size
            print(f"  {label}: {count} documents, {size / 1e6:.1f} MB", file=sys.stderr)
    with open(args.stats, "w", encoding="utf-8") as f:
        json.dump(stats, f, indent=1)
        f.write("\n")
    if stats["text_bytes"] < 100_000_000:
        print(f"warning: only {stats['text_bytes'] / 1e6:.1f} MB of text", file=sys.stderr)


if __name__ == "__main__":
    main()
