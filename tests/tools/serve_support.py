"""Helpers of the tests of `vornix serve`: a fixture index and a service on a free loopback
port, started and stopped by the test, every wait bounded."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

TIMEOUT = 10


def index_jsonl(vornix, index, docs, *args):
    """Indexes `docs` (dicts) into `index` through the tool; raises on failure."""
    fd, path = tempfile.mkstemp(suffix=".jsonl")
    with os.fdopen(fd, "w") as out:
        for doc in docs:
            out.write(json.dumps(doc) + "\n")
    try:
        subprocess.run([vornix, "index", index, "--jsonl", path, *args], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
    finally:
        os.unlink(path)


def fixture_docs():
    """Twenty-five documents: paging, sorting, snippets, a correction and stored HTML."""
    docs = []
    colours = ["red", "green", "blue", "yellow", "purple"]
    for n in range(25):
        docs.append({
            "id": "d%02d" % n,
            "title": "Document %s %02d" % (colours[n % 5], 24 - n),
            "body": "common words of document %d, a %s apple%s" %
                    (n, colours[n % 5], " apple apple" if n % 3 == 0 else ""),
        })
    docs.append({"id": "html", "title": "<b>Bold</b> & <i>tags</i>",
                 "body": "markup <script>alert('x')</script> inside a stored text about banana"})
    return docs


class Service:
    """`vornix serve` on a free loopback port; stopped by stop() or on leaving a with block."""

    def __init__(self, vornix, indexes, *args):
        more = []
        for extra in indexes[1:]:
            more += ["--index", extra]
        if "--threads" not in args:
            more += ["--threads", "4"]
        self.process = subprocess.Popen(
            [vornix, "serve", indexes[0], *more, "--port", "0", *args],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.startswith("listening on http://"):
            self.process.kill()
            raise AssertionError("serve did not start: %r %r" %
                                 (line, self.process.stderr.read()))
        self.base = line.split(" ", 2)[2].strip().rstrip("/")
        self.port = int(self.base.rsplit(":", 1)[1])

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise AssertionError("serve did not stop on SIGTERM")
            finally:
                self.process.stdout.close()
                self.process.stderr.close()
        return self.process.returncode

    def get(self, path, params=None, data=None):
        """GET, or POST of `data` as JSON: (status, headers, body parsed as JSON when it is JSON, else text)."""
        url = self.base + path
        if params:
            url += "?" + urllib.parse.urlencode(params, doseq=True)
        request = urllib.request.Request(url)
        if data is not None:
            # A body is a JSON object.
            request.data = json.dumps(data).encode()
            request.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(request, timeout=TIMEOUT) as answer:
                status, headers, raw = answer.status, answer.headers, answer.read()
        except urllib.error.HTTPError as e:
            status, headers, raw = e.code, e.headers, e.read()
        if headers.get("Content-Type", "").startswith("application/json"):
            return status, headers, json.loads(raw.decode("utf-8"))
        return status, headers, raw.decode("utf-8")


def wait_for(predicate, what, seconds=TIMEOUT):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class Folder:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="vornix-serve-test.")
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)
