#!/usr/bin/python3
"""Serves a folder over HTTP on 127.0.0.1, as a web server would serve the
browser build: .wasm as application/wasm (which the browser needs to compile
it while it downloads), the web app manifest as application/manifest+json,
everything else by its usual type.

    serve.py FOLDER [PORT]     (port 0: any free one, printed)
"""
import collections
import functools
import http.server
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, '.wasm': 'application/wasm',
                      '.webmanifest': 'application/manifest+json'}

    def log_message(self, *args):
        pass

    def log_request(self, code='-', size='-'):
        # What was asked and answered, for whoever counts what went over the network.
        self.server.requests.append((self.path, int(code)))


def start(folder, port=0):
    """Serves folder from a thread of its own; returns the server."""
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), functools.partial(Handler, directory=folder))
    server.requests = collections.deque(maxlen=10000)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


if __name__ == '__main__':
    server = start(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 0)
    print('Serving %s on http://127.0.0.1:%d/ (Ctrl+C ends)' % (sys.argv[1], server.server_address[1]), flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        server.shutdown()
