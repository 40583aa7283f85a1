"""A kolo-board process for the tests: started on a free port of 127.0.0.1,
asked over HTTP, stopped with SIGTERM. Every wait is bounded and says what it
saw when it gives up."""
import http.client
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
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
