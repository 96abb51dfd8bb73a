"""`vornix serve` under load and faults, on loopback only, bounded in count and time: clients
on many threads while a writer appends and optimizes, clients that vanish mid-answer, slow
clients. Usage: serve_load.py VORNIX"""
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_support import Folder, Service, index_jsonl, wait_for  # noqa: E402

VORNIX = None
BATCH = 10
BATCHES = 8
CLIENTS = 16
MAX_REQUESTS = 300
MAX_SECONDS = 60


def batch(n):
    return [{"id": "b%d-%d" % (n, i), "body": "common words of batch %d item %d" % (n, i)}
            for i in range(BATCH)]


def raw_request(port, path, timeout=10):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % path)
              .encode())
    return s


def read_all(s):
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            return data
        data += chunk


def json_body(answer):
    head, _, body = answer.partition(b"\r\n\r\n")
    assert head.startswith(b"HTTP/1.1 200"), head[:200]
    return json.loads(body.decode("utf-8"))


class ServeLoadTest(unittest.TestCase):
    def setUp(self):
        self.folder = Folder()
        root = self.folder.__enter__()
        self.index = os.path.join(root, "idx")
        index_jsonl(VORNIX, self.index, batch(0))
        self.service = Service(VORNIX, [self.index], "--threads", "8")

    def tearDown(self):
        status = self.service.stop()
        self.folder.__exit__(None, None, None)
        self.assertEqual(status, 0)

    def test_every_answer_sees_one_whole_commit_while_a_writer_works(self):
        stop = threading.Event()
        failures = []
        counts = []

        def writer():
            try:
                for n in range(1, BATCHES + 1):
                    # Paced, so that the clients' requests fall between and across commits.
                    time.sleep(0.25)
                    index_jsonl(VORNIX, self.index, batch(n), "--append")
                    if n % 3 == 0:
                        subprocess.run([VORNIX, "optimize", self.index], check=True,
                                       stdout=subprocess.DEVNULL, timeout=60)
            except Exception as e:  # noqa: BLE001
                failures.append("writer: %r" % e)
            finally:
                stop.set()

        def client(k):
            seen = 0
            done = 0
            deadline = time.monotonic() + MAX_SECONDS
            try:
                while done < MAX_REQUESTS and time.monotonic() < deadline:
                    if stop.is_set() and done > 5:
                        break
                    path = "/api/info" if done % 7 == 3 else "/api/search"
                    status, _, body = self.service.get(
                        path, {"q": "common", "limit": 20, "offset": k % 3})
                    done += 1
                    if status != 200:
                        failures.append("status %d: %r" % (status, body))
                        return
                    total = body["documents"] if path == "/api/info" else body["total"]
                    if total % BATCH != 0:
                        failures.append("%s saw %d documents: part of a commit" % (path, total))
                    if total < seen:
                        failures.append("client %d went back from %d to %d" % (k, seen, total))
                    seen = max(seen, total)
                    if path == "/api/search":
                        ids = [hit["id"] for hit in body["hits"]]
                        if len(ids) != min(20, total - k % 3) or len(set(ids)) != len(ids):
                            failures.append("page of %d hits of %d: %r" % (len(ids), total, ids))
            except Exception as e:  # noqa: BLE001
                failures.append("client %d: %r" % (k, e))
            counts.append(done)

        threads = [threading.Thread(target=writer)]
        threads += [threading.Thread(target=client, args=(k,)) for k in range(CLIENTS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(MAX_SECONDS + 30)
        self.assertFalse(any(t.is_alive() for t in threads), "a thread did not end")
        self.assertEqual(failures[:5], [])
        self.assertGreater(sum(counts), CLIENTS)
        print("%d answers beside the writer" % sum(counts), file=sys.stderr)

        def sees_all():
            return self.service.get("/api/search", {"q": "common"})[2]["total"] == \
                BATCH * (BATCHES + 1)
        wait_for(sees_all, "the last commit")

    def test_clients_that_vanish_or_dawdle(self):
        port = self.service.port
        # Gone after the first bytes of a long answer, some with a reset.
        for n in range(20):
            s = raw_request(port, "/api/search?q=common&limit=100")
            s.recv(100)
            if n % 2:
                s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.close()
        # Gone before sending a whole request.
        for _ in range(10):
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            s.sendall(b"GET /api/search?q=com")
            s.close()
        # A request sent a few bytes at a time, and an answer read late, while others are
        # answered.
        slow = socket.create_connection(("127.0.0.1", port), timeout=10)
        request = b"GET /api/search?q=common&limit=3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
        late = raw_request(port, "/api/search?q=common&limit=100")
        for i in range(0, len(request), 8):
            slow.sendall(request[i:i + 8])
            status, _, body = self.service.get("/health")
            self.assertEqual((status, body["status"]), (200, "ok"))
            time.sleep(0.05)
        self.assertEqual(len(json_body(read_all(slow))["hits"]), 3)
        slow.close()
        self.assertEqual(json_body(read_all(late))["total"], BATCH)
        late.close()
        # A connection that never sends anything is closed by the service in the end.
        idle = socket.create_connection(("127.0.0.1", port), timeout=15)
        self.assertEqual(idle.recv(100), b"")
        idle.close()
        status, _, body = self.service.get("/api/search", {"q": "common"})
        self.assertEqual((status, body["total"]), (200, BATCH))


if __name__ == "__main__":
    VORNIX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
