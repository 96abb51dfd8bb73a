"""The Python side of the module's benchmark: the same work as handle-host through the
module. Prints one line: the seconds taken and a count to check against handle-host's.

    module-host.py index CORPUS.jsonl LIMIT INDEX [--each]
    module-host.py search INDEX QUERIES.txt
"""

import json
import sys
import time

import vornix

SEARCH_PASSES = 5


def index(corpus, limit, folder, each):
    docs = []
    with open(corpus, encoding="utf-8") as lines:
        for line in lines:
            if len(docs) == limit:
                break
            record = json.loads(line)
            if not isinstance(record, dict):
                continue
            doc = {"id": record.get("id", "")} if isinstance(record.get("id"), str) else {"id": ""}
            for name in sorted(record):
                if name != "id" and isinstance(record[name], str):
                    doc[name] = record[name]
            docs.append(doc)
    start = time.perf_counter()
    writer = vornix.IndexWriter(folder, create=True, fields={"id": vornix.FieldOptions(keyword=True)})
    if each:
        for doc in docs:
            writer.add_document(doc)
    else:
        writer.add_documents(docs)
    writer.close()
    print(f"{time.perf_counter() - start:.6f} {len(docs)}")


def search(folder, query_file):
    with open(query_file, encoding="utf-8") as lines:
        queries = [line.rstrip("\n") for line in lines if line.strip()]
    searcher = vornix.Searcher(folder)
    # The best of several passes over the query set, as handle-host does.
    seconds = None
    for _ in range(SEARCH_PASSES):
        start = time.perf_counter()
        total = 0
        for text in queries:
            results = searcher.search(text, ["title", "body"], limit=10)
            total += results.total
            for hit in results:
                hit.fields
        elapsed = time.perf_counter() - start
        seconds = elapsed if seconds is None else min(seconds, elapsed)
    searcher.close()
    print(f"{seconds:.6f} {total} 1")


if __name__ == "__main__":
    if len(sys.argv) >= 5 and sys.argv[1] == "index":
        index(sys.argv[2], int(sys.argv[3]), sys.argv[4], "--each" in sys.argv[5:])
    elif len(sys.argv) == 4 and sys.argv[1] == "search":
        search(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
