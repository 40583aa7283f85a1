#!/usr/bin/python3
"""Serves a folder over HTTP on 127.0.0.1, as a web server would serve the
browser build: .wasm as application/wasm (which the browser needs to compile
it while it downloads), the web app manifest as application/manifest+json,
everything else by its usual type. A file with a precompressed copy beside
it (NAME.br, NAME.gz, as the web archive has them) is sent as that copy to a
browser that accepts its encoding, with Content-Encoding and NAME's type.
Cache lifetimes as README-web.txt asks of a host: a year for the files whose
names carry their content's hash (kolo.0123abcdef.wasm), none without asking
again for the rest (the page, sw.js, settings.json, the icons). A test holds
back or refuses a file by its own name (kolo.wasm), whatever its hash.

    serve.py FOLDER [PORT]     (port 0: any free one, printed)
"""
import collections
import email.utils
import functools
import http.server
import os
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stamp  # noqa: E402

ENCODINGS = (('br', '.br'), ('gzip', '.gz'))


def cache_control(path):
    """The Cache-Control of an answer to a request for path."""
    name = path.split('?')[0].rsplit('/', 1)[-1]
    if stamp.logical(name) != name:
        return 'public, max-age=31536000, immutable'
    return 'no-cache'


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, '.wasm': 'application/wasm',
                      '.webmanifest': 'application/manifest+json', '.bin': 'application/octet-stream',
                      '.woff2': 'font/woff2'}

    def log_message(self, *args):
        pass

    def send_head(self):
        # What a test asks of the server: a file held back until released,
        # or refused as by a server in trouble.
        name = stamp.logical(self.path.split('?')[0].rsplit('/', 1)[-1])
        held = self.server.held.get(name)
        if held:
            held.wait(600)
        if name in self.server.refused:
            self.send_error(503, 'Service Unavailable')
            return None
        if name in self.server.not_implemented:
            self.send_error(501, 'Not Implemented')
            return None
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        accepted = [part.split(';')[0].strip() for part in self.headers.get('Accept-Encoding', '').split(',')]
        for encoding, suffix in ENCODINGS:
            if (encoding in accepted and encoding in self.server.encodings and os.path.isfile(path)
                    and os.path.isfile(path + suffix)):
                return self.send_encoded(path, path + suffix, encoding)
        f = super().send_head()
        if f and os.path.isfile(path):
            self.count_sent(os.path.getsize(path))
        return f

    def send_response(self, code, message=None):
        self.answered = code
        super().send_response(code, message)

    def end_headers(self):
        # An error is asked again.
        self.send_header('Cache-Control', cache_control(self.path) if self.answered < 400 else 'no-store')
        super().end_headers()

    def count_sent(self, size):
        self.server.sent.append((time.monotonic(), self.path, size))

    def send_encoded(self, path, encoded, encoding):
        f = open(encoded, 'rb')
        stat = os.fstat(f.fileno())
        self.send_response(200)
        self.send_header('Content-Type', self.guess_type(path))
        self.send_header('Content-Encoding', encoding)
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Content-Length', str(stat.st_size))
        self.count_sent(stat.st_size)
        self.send_header('Last-Modified', email.utils.formatdate(stat.st_mtime, usegmt=True))
        self.end_headers()
        return f

    def log_request(self, code='-', size='-'):
        # What was asked and answered, for whoever counts what went over the network.
        self.server.requests.append((self.path, int(code)))


def start(folder, port=0):
    """Serves folder from a thread of its own; returns the server."""
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), functools.partial(Handler, directory=folder))
    server.requests = collections.deque(maxlen=10000)
    # name -> threading.Event: the file is sent once the event is set.
    server.held = {}
    # Names answered 503.
    server.refused = set()
    # Names answered 501, as a host without that address's program answers.
    server.not_implemented = set()
    # The encodings of the precompressed copies it sends (a host that only
    # gzips: ('gzip',)), and (time.monotonic(), path, body bytes) of each
    # file sent.
    server.encodings = [encoding for encoding, _ in ENCODINGS]
    server.sent = collections.deque(maxlen=10000)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


if __name__ == '__main__':
    server = start(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0)
    print('Serving %s on http://127.0.0.1:%d/ (Ctrl+C ends)' % (sys.argv[1], server.server_address[1]), flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        server.shutdown()
