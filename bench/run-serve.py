#!/usr/bin/python3
"""Requests per second and latency of `vornix serve` /api/search at 1, 8 and 64 connections.

    bench/run-serve.py VORNIX INDEX [--corpus FILE.jsonl] [--queries N] [--seconds S]
                       [--cpus LIST] [--seed N]

Serves INDEX on a free loopback port (pinned to --cpus with taskset, default 0-7), draws N
one- and two-word queries (default 300) from titles of the corpus, and runs each client
count for S seconds (default 10), every connection kept alive, one thread each. Prints
requests/s and p50/p99 of the latency seen by the client, beside p50/p99 of the time the
library took inside the service (the answer's "millis"), so that the cost the service adds
shows as a ratio. The client is Python: at 64 connections it may be what saturates.
"""
import argparse
import http.client
import json
import os
import random
import re
import subprocess
import sys
import threading
import time
import urllib.parse


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p / 100.0 * len(values)))] if values else 0.0


def draw_queries(corpus, count, seed):
    rng = random.Random(seed)
    words = []
    with open(corpus, encoding="utf-8") as lines:
        for n, line in enumerate(lines):
            if n % 97 == 0:
                title = json.loads(line).get("title", "")
                words += [w.lower() for w in re.findall(r"[A-Za-z]{3,}", title)]
    rng.shuffle(words)
    queries = []
    for i in range(count):
        if i % 2 and len(words) > 1:
            queries.append(rng.choice(words) + " " + rng.choice(words))
        else:
            queries.append(rng.choice(words))
    return queries


def run_clients(port, queries, connections, seconds):
    latencies, inside, errors = [], [], []
    lock = threading.Lock()
    deadline = time.monotonic() + seconds

    def client(k):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        mine, mine_inside = [], []
        i = k
        while time.monotonic() < deadline:
            path = "/api/search?" + urllib.parse.urlencode({"q": queries[i % len(queries)]})
            i += connections
            started = time.perf_counter()
            conn.request("GET", path)
            answer = conn.getresponse()
            body = answer.read()
            mine.append((time.perf_counter() - started) * 1000.0)
            if answer.status != 200:
                errors.append(answer.status)
                continue
            mine_inside.append(json.loads(body)["millis"])
        conn.close()
        with lock:
            latencies.extend(mine)
            inside.extend(mine_inside)

    threads = [threading.Thread(target=client, args=(k,)) for k in range(connections)]
    started = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.monotonic() - started
    return len(latencies) / elapsed, latencies, inside, errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vornix")
    parser.add_argument("index")
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "corpus",
                                                         "corpus.jsonl"))
    parser.add_argument("--queries", type=int, default=300)
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--cpus", default="0-7")
    parser.add_argument("--seed", type=int, default=13)
    args = parser.parse_args()
    queries = draw_queries(args.corpus, args.queries, args.seed)
    server = subprocess.Popen(["taskset", "-c", args.cpus, args.vornix, "serve", args.index,
                               "--port", "0", "--threads", "64"],
                              stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        port = int(line.strip().rstrip("/").rsplit(":", 1)[1])
        run_clients(port, queries, 1, 2)  # warm the caches
        print("| connections | requests/s | client p50 ms | client p99 ms | "
              "library p50 ms | library p99 ms | client p50 / library p50 |")
        print("|---|---|---|---|---|---|---|")
        for connections in (1, 8, 64):
            rate, latencies, inside, errors = run_clients(port, queries, connections,
                                                          args.seconds)
            p50, p99 = percentile(latencies, 50), percentile(latencies, 99)
            i50, i99 = percentile(inside, 50), percentile(inside, 99)
            print("| %d | %.0f | %.3f | %.3f | %.3f | %.3f | %.2f |%s" %
                  (connections, rate, p50, p99, i50, i99, p50 / i50 if i50 else 0,
                   " %d errors" % len(errors) if errors else ""))
            sys.stdout.flush()
    finally:
        server.terminate()
        server.wait(timeout=30)


if __name__ == "__main__":
    main()
