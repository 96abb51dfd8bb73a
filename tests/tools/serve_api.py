"""The JSON API of `vornix serve` over a small fixture index on a loopback port.
Usage: serve_api.py VORNIX"""
import json
import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_support import Folder, Service, fixture_docs, index_jsonl, wait_for  # noqa: E402

VORNIX = None


def cli_search(index, *args):
    """The tool's own search of the same index, as JSON."""
    out = subprocess.run([VORNIX, "search", index, *args, "--json"], check=True,
                         capture_output=True, text=True, timeout=30).stdout
    return json.loads(out)


def index_state(index):
    return sorted((name, os.stat(os.path.join(index, name)).st_mtime_ns,
                   os.path.getsize(os.path.join(index, name))) for name in os.listdir(index))


class ServeApiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Folder()
        root = cls.folder.__enter__()
        cls.index = os.path.join(root, "idx")
        index_jsonl(VORNIX, cls.index, fixture_docs(), "--sortable", "title")
        cls.before = index_state(cls.index)
        cls.service = Service(VORNIX, [cls.index])

    @classmethod
    def tearDownClass(cls):
        status = cls.service.stop()
        cls.folder.__exit__(None, None, None)
        assert status == 0, "serve exited %s on SIGTERM" % status

    def search(self, **params):
        status, _, body = self.service.get("/api/search", params)
        self.assertEqual(status, 200, body)
        return body

    def test_search_pages_and_sorts_as_the_library_does(self):
        cases = [
            ({"q": "apple"}, ["apple"]),
            ({"q": "apple", "offset": 10, "limit": 5}, ["apple", "--offset", "10", "--limit", "5"]),
            ({"q": "apple", "offset": 24, "limit": 5}, ["apple", "--offset", "24", "--limit", "5"]),
            ({"q": "common", "sort": "title", "limit": 7},
             ["common", "--sort", "title", "--limit", "7"]),
            ({"q": "common", "sort": "-id", "offset": 3, "limit": 4},
             ["common", "--sort", "-id", "--offset", "3", "--limit", "4"]),
            ({"q": "red OR blue", "field": "body"}, ["red OR blue", "--field", "body"]),
            ({"q": "title:green"}, ["title:green"]),
        ]
        for params, args in cases:
            with self.subTest(params=params):
                served = self.search(**params)
                expected = cli_search(self.index, *args)
                self.assertEqual(served["total"], expected["total"])
                self.assertEqual(served["offset"], params.get("offset", 0))
                self.assertEqual([h["id"] for h in served["hits"]],
                                 [h["fields"]["id"] for h in expected["hits"]])
                for got, want in zip(served["hits"], expected["hits"]):
                    self.assertAlmostEqual(got["score"], want["score"], places=9)
                self.assertGreaterEqual(served["millis"], 0)

    def test_hits_carry_id_title_and_marked_fragments(self):
        body = self.search(q="yellow apple", limit=3)
        self.assertEqual(body["total"], 25)
        hit = body["hits"][0]
        self.assertEqual(set(hit) >= {"doc", "id", "title", "score", "fields", "snippet"}, True)
        self.assertTrue(hit["title"].startswith("Document yellow"), hit)
        fragment = hit["snippet"]["fragments"][0]
        marked = [fragment["text"][a:b] for a, b in fragment["spans"]]
        self.assertIn("yellow", marked)
        self.assertIn("apple", marked)
        self.assertNotIn("snippet", self.search(q="apple", snippets="0")["hits"][0])

    def test_stored_html_is_raw_and_valid_in_json(self):
        status, headers, raw = self.service.get("/api/search", {"q": "banana"})
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("application/json"))
        hit = raw["hits"][0]
        self.assertEqual(hit["title"], "<b>Bold</b> & <i>tags</i>")
        self.assertIn("<script>alert('x')</script>", hit["fields"]["body"])
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")

    def test_did_you_mean(self):
        body = self.search(q="aple")
        self.assertEqual(body["total"], 0)
        self.assertEqual(body["suggestion"], "apple")
        self.assertEqual(body["suggestion_total"], 25)
        self.assertNotIn("suggestion", self.search(q="apple"))

    def test_a_long_query_goes_by_post(self):
        words = " OR ".join(["apple"] * 900)
        status, _, body = self.service.get("/api/search", data={"q": words, "limit": 1})
        self.assertEqual(status, 200, body)
        self.assertEqual(body["total"], 25)

    def test_errors_are_json_with_number_and_fitting_status(self):
        cases = [
            ({"q": '"apple'}, 400, 5),
            ({"q": "(apple"}, 400, 5),
            ({"q": "   "}, 400, 2),
            ({}, 400, 2),
            ({"q": "apple", "limit": "101"}, 400, 4),
            ({"q": "apple", "limit": "ten"}, 400, 4),
            ({"q": "apple", "offset": "-1"}, 400, 4),
            ({"q": "apple", "offset": "10001"}, 400, 4),
            ({"q": "apple", "sort": "title,"}, 400, 4),
        ]
        for params, status, number in cases:
            with self.subTest(params=params):
                got, headers, body = self.service.get("/api/search", params)
                self.assertEqual(got, status, body)
                self.assertTrue(headers["Content-Type"].startswith("application/json"))
                self.assertEqual(body["error"]["number"], number, body)
                self.assertEqual(body["error"]["status"], status)
                self.assertTrue(body["error"]["message"], body)
        _, _, body = self.service.get("/api/search", {"q": '"apple'})
        self.assertEqual(body["error"]["position"], 7, body)

    def test_limits_on_size_and_clauses(self):
        status, _, body = self.service.get("/api/search", data={"q": "a" * (16 * 1024 + 1)})
        self.assertEqual(status, 413, body)
        self.assertIn("16384", body["error"]["message"])
        status, _, body = self.service.get("/api/search", {"q": "apple " * 3000})
        self.assertEqual(status, 414, body)
        self.assertIn("POST", body["error"]["message"])
        many = " OR ".join("w%d" % i for i in range(1100))
        status, _, body = self.service.get("/api/search", data={"q": many})
        self.assertEqual(status, 400, body)
        self.assertEqual(body["error"]["number"], 10, body)

    def test_doc_info_terms_health(self):
        status, _, body = self.service.get("/api/doc/3")
        self.assertEqual(status, 200)
        self.assertEqual(body["fields"]["id"], "d03")
        for path in ["/api/doc/26", "/api/doc/99999999999999999999", "/api/doc/x", "/nowhere",
                     "/api/doc/../../etc/passwd", "/api/search/../../idx/segments"]:
            with self.subTest(path=path):
                status, _, body = self.service.get(path)
                self.assertEqual(status, 404, body)
                self.assertIn("error", body)
        status, _, info = self.service.get("/api/info")
        self.assertEqual(status, 200)
        self.assertEqual(info["documents"], 26)
        self.assertEqual(info["indexes"][0]["documents"], 26)
        self.assertGreaterEqual(len(info["indexes"][0]["segments"]), 1)
        self.assertIn("body", info["fields"])
        self.assertEqual(info["sortable"], ["title"])
        self.assertNotIn(self.index, json.dumps(info))
        status, _, terms = self.service.get("/api/terms", {"prefix": "ye"})
        self.assertEqual(status, 200)
        self.assertEqual(terms["terms"], [{"term": "yellow", "documents": 10}])
        _, _, terms = self.service.get("/api/terms", {"field": "body", "prefix": "", "limit": 3})
        self.assertEqual([t["term"] for t in terms["terms"]], ["0", "1", "10"])
        status, _, body = self.service.get("/api/terms", {"limit": "0"})
        self.assertEqual(status, 400, body)
        status, _, body = self.service.get("/health")
        self.assertEqual((status, body["status"], body["documents"]), (200, "ok", 26))

    def test_page_and_its_files_come_from_the_binary(self):
        for path, kind in [("/", "text/html"), ("/app.js", "text/javascript"),
                           ("/app.css", "text/css")]:
            with self.subTest(path=path):
                status, headers, text = self.service.get(path)
                self.assertEqual(status, 200)
                self.assertTrue(headers["Content-Type"].startswith(kind))
                self.assertIn("default-src 'none'", headers["Content-Security-Policy"])
                self.assertNotIn("http://", text.replace("http://www.w3.org", ""))
                self.assertNotIn("https://", text)
        _, _, script = self.service.get("/app.js")
        self.assertNotIn("innerHTML", script)

    def test_no_cors_by_default_and_the_index_is_never_written(self):
        _, headers, _ = self.service.get("/api/search", {"q": "apple"})
        self.assertIsNone(headers.get("Access-Control-Allow-Origin"))
        status, _, _ = self.service.get("/api/search", data={"q": "apple"})
        self.assertEqual(status, 200)
        self.assertEqual(index_state(self.index), self.before)

    def test_malformed_request_line(self):
        with socket.create_connection(("127.0.0.1", self.service.port), timeout=5) as s:
            s.sendall(b"GARBAGE\r\n\r\n")
            answer = s.recv(4096).decode("latin-1")
        self.assertTrue(answer.startswith("HTTP/1.1 400"), answer)


class ServeLifecycleTest(unittest.TestCase):
    def test_unavailable_until_the_index_exists_then_fresh_after_each_commit(self):
        with Folder() as root:
            index = os.path.join(root, "later")
            with Service(VORNIX, [index]) as service:
                for path in ["/api/search?q=apple", "/api/info", "/health", "/api/doc/0"]:
                    status, _, body = service.get(path)
                    self.assertEqual(status, 503, (path, body))
                    self.assertEqual(body["error"]["number"], 1, body)
                    self.assertIn("cannot be opened", body["error"]["message"])
                index_jsonl(VORNIX, index, [{"id": "x1", "body": "apple pie"}])
                status, _, body = service.get("/api/search", {"q": "apple"})
                self.assertEqual((status, body["total"]), (200, 1), body)
                index_jsonl(VORNIX, index, [{"id": "x2", "body": "apple tart"}])

                def sees_two():
                    return service.get("/api/search", {"q": "apple"})[2]["total"] == 2
                wait_for(sees_two, "the second commit")

    def test_several_indexes_as_one_and_cors_when_asked(self):
        with Folder() as root:
            first, second = os.path.join(root, "one"), os.path.join(root, "two")
            index_jsonl(VORNIX, first, [{"id": "a", "body": "shared first"}])
            index_jsonl(VORNIX, second, [{"id": "b", "body": "shared second"},
                                         {"id": "c", "body": "second only"}])
            with Service(VORNIX, [first, second], "--cors", "http://127.0.0.1:9") as service:
                status, headers, body = service.get("/api/search", {"q": "shared"})
                self.assertEqual((status, body["total"]), (200, 2), body)
                self.assertEqual(headers["Access-Control-Allow-Origin"], "http://127.0.0.1:9")
                status, _, doc = service.get("/api/doc/2")
                self.assertEqual(doc["fields"]["id"], "c")
                _, _, info = service.get("/api/info")
                self.assertEqual((info["documents"], len(info["indexes"])), (3, 2))

    def test_a_search_past_the_time_limit_is_503(self):
        with Folder() as root:
            index = os.path.join(root, "big")
            text = " ".join("word%d common" % i for i in range(6000))
            index_jsonl(VORNIX, index, [{"id": "n%d" % n, "body": text} for n in range(100)])
            with Service(VORNIX, [index], "--time-limit", "1") as service:
                status, _, body = service.get("/api/search", {"q": "common", "limit": 100})
                self.assertEqual(status, 503, body)
                self.assertIn("time limit of 1 ms", body["error"]["message"])
                status, _, body = service.get("/health")
                self.assertEqual(status, 200, body)

    def test_bind_defaults_to_loopback_and_a_taken_port_is_an_error(self):
        with Folder() as root:
            index = os.path.join(root, "idx")
            index_jsonl(VORNIX, index, [{"id": "a", "body": "word"}])
            with Service(VORNIX, [index]) as service:
                self.assertTrue(service.base.startswith("http://127.0.0.1:"), service.base)
                taken = subprocess.run([VORNIX, "serve", index, "--port", str(service.port)],
                                       capture_output=True, text=True, timeout=30)
                self.assertEqual(taken.returncode, 1, taken.stderr)
                self.assertIn("cannot listen on 127.0.0.1 port", taken.stderr)


if __name__ == "__main__":
    VORNIX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
