"""Draws a seeded set of query texts from the first documents of a corpus: single words,
two words, two-word phrases and prefixes, in equal numbers.

    make-queries.py CORPUS.jsonl LIMIT SEED PER_KIND > QUERIES.txt
"""

import json
import random
import re
import sys

corpus, limit, seed, per_kind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
word = re.compile(r"[a-z]{4,12}")
texts = []
with open(corpus, encoding="utf-8") as lines:
    for n, line in enumerate(lines):
        if n == limit:
            break
        record = json.loads(line)
        texts.append(" ".join(v for k, v in sorted(record.items()) if isinstance(v, str) and k != "id"))
rng = random.Random(seed)


def words_of_some_text():
    while True:
        found = word.findall(rng.choice(texts).lower())
        if len(found) >= 2:
            return found


queries = []
for _ in range(per_kind):
    queries.append(rng.choice(words_of_some_text()))
for _ in range(per_kind):
    queries.append(" ".join(rng.sample(words_of_some_text(), 2)))
for _ in range(per_kind):
    found = words_of_some_text()
    at = rng.randrange(len(found) - 1)
    queries.append(f'"{found[at]} {found[at + 1]}"')
for _ in range(per_kind):
    queries.append(rng.choice(words_of_some_text())[:4] + "*")
print("\n".join(queries))
