"""A kolo-board process for the tests: started on a free port of 127.0.0.1,
asked over HTTP, stopped with SIGTERM. Every wait is bounded and says what it
saw when it gives up."""
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

# Bounds for a loaded 2-core machine (the board is a sanitizer build here).
START_SECONDS = 60
REQUEST_SECONDS = 300

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def report():
    """Ends the test: what failed, with exit code 1, or that all passed."""
    if failures:
        print("%d failed:\n  %s" % (len(failures), "\n  ".join(failures)))
        sys.exit(1)
    print("all passed")


class Board:
    def __init__(self, program, args):
        self.program = program
        self.args = args
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([program, "--listen", "127.0.0.1:0"] + args, stdout=subprocess.PIPE,
                                     stderr=self.log)
        deadline = time.time() + START_SECONDS
        line = b""
        os.set_blocking(self.proc.stdout.fileno(), False)
        # What it says before it listens (another listener's address) comes first.
        while time.time() < deadline and not re.search(rb"listening on .*\n", line):
            chunk = self.proc.stdout.read()
            if chunk:
                line += chunk
            elif self.proc.poll() is not None:
                break
            else:
                time.sleep(0.05)
        m = re.search(rb"listening on http://127\.0\.0\.1:(\d+)/", line)
        if not m:
            self.stop()
            self.log.seek(0)
            raise SystemExit("the board did not start within %d s; it wrote %r and %r"
                             % (START_SECONDS, line, self.log.read()[-2000:]))
        self.port = int(m.group(1))
        self.output = line
        self.url = "http://127.0.0.1:%d/" % self.port

    def request(self, method, path, body=None, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=REQUEST_SECONDS)
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, dict((k.lower(), v) for k, v in r.getheaders()), data

    def submit(self, name, data):
        status, headers, body = self.request("POST", "/api/scores?name=" + urllib.parse.quote(name), data,
                                             {"Content-Type": "application/octet-stream"})
        try:
            answer = json.loads(body)
        except ValueError:
            answer = {"raw": body}
        return status, headers, answer

    def form(self, fields):
        """Posts the board page's form; fields are (name, filename or None, bytes)."""
        boundary = "kolo-form-%d" % os.getpid()
        body = b""
        for name, filename, data in fields:
            disposition = 'form-data; name="%s"' % name
            if filename is not None:
                disposition += '; filename="%s"' % filename
            body += ("--%s\r\nContent-Disposition: %s\r\n" % (boundary, disposition)).encode()
            if filename is not None:
                body += b"Content-Type: application/octet-stream\r\n"
            body += b"\r\n" + data + b"\r\n"
        body += ("--%s--\r\n" % boundary).encode()
        status, headers, page = self.request("POST", "/submit", body,
                                             {"Content-Type": "multipart/form-data; boundary=" + boundary})
        return status, headers, page.decode("utf-8", "replace")

    def send_file(self, name, data):
        return self.form([("replay", "seed.kolorep", data), ("name", None, name.encode())])

    def scores(self, period="all"):
        status, _, body = self.request("GET", "/api/scores?period=" + period)
        return status, json.loads(body) if status == 200 else body

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                failures.append("the board did not stop on SIGTERM within 30 s")
        return self.proc.returncode


class SlowClients:
    """Clients that hold connections open as cheaply as they can: `heads` of
    them sending a request's head a byte a second, `bodies` a submission's
    body a byte a second, each connecting again when the board cuts it. They
    come from addresses of 127.0.0.0/8 (Linux routes all of it to the
    loopback), `per_address` on each, starting at 127.`first`.0.1, so that
    the board's cap per address does not refuse them. `cut` holds, for each
    kind, how long each connection lasted before the board ended it."""

    def __init__(self, port, heads, bodies, per_address=10, first=40):
        self.port = port
        self.cut = {"head": [], "body": []}
        self._stop = threading.Event()
        self._threads = []
        for kind, count, block in (("head", heads, first), ("body", bodies, first + 1)):
            sources = ["127.%d.%d.%d" % (block, i // 250, i % 250 + 1) for i in range((count + per_address - 1) // per_address)]
            if count:
                self._threads.append(threading.Thread(target=self._trickle, args=(kind, count, sources)))

    def start(self):
        for t in self._threads:
            t.start()
        return self

    def stop(self):
        self._stop.set()
        for t in self._threads:
            t.join(60)

    def _open(self, kind, source):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=30, source_address=(source, 0))
        if kind == "body":
            s.sendall(b"POST /api/scores?name=Slow HTTP/1.1\r\nHost: board\r\nContent-Length: 100000\r\n\r\n")
        s.setblocking(False)
        return [s, time.time(), source]

    def _trickle(self, kind, count, sources):
        # One thread drives every client of a kind: a byte each a second.
        live = [self._open(kind, sources[i % len(sources)]) for i in range(count)]
        while not self._stop.is_set():
            for entry in live:
                s, since, source = entry
                try:
                    s.send(b"G" if kind == "head" else b"x")
                    try:
                        if s.recv(4096) == b"":
                            raise OSError("closed")
                    except BlockingIOError:
                        continue
                    raise OSError("answered")
                except OSError:
                    self.cut[kind].append(time.time() - since)
                    s.close()
                    if not self._stop.is_set():
                        try:
                            entry[:] = self._open(kind, source)
                        except OSError:
                            entry[:] = [socket.socket(), time.time(), source]
            self._stop.wait(1.0)
        for s, _, _ in live:
            s.close()
