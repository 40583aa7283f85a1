#!/usr/bin/env python3
"""The board behind Debian's nginx, with the site the package ships: nginx
started here on free loopback ports with a certificate made for the test, in
front of a board started with --trusted-proxy 127.0.0.1. Clients come from
other loopback addresses (127.0.0.2, ...), so that a client, nginx and the
board each have an address of their own.

A game sent through nginx is accepted and counted against the client's
address (its hash is that of the same client's direct game, not nginx's); the
rate limit applies per client behind nginx; a client's own X-Forwarded-For,
through nginx or straight to the board's port, does not make it another
client. nginx refuses what the board would (a body over its limit, a head
over its size) and serves no /metrics.

  board_nginx_test.py BOARD REPLAY_DIR NGINX_SITE"""
import glob
import http.client
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from player.board import REQUEST_SECONDS, Board, check, failures, report  # noqa: E402

BOARD, REPLAYS, SITE = sys.argv[1], sys.argv[2], sys.argv[3]
NGINX = "/usr/sbin/nginx"
START_SECONDS = 30
NGINX_ADDRESS = "127.0.0.1"  # what the board trusts
PER_MINUTE = 2               # the board's limit: a burst of 2 a client

files = [open(p, "rb").read() for p in sorted(glob.glob(os.path.join(REPLAYS, "*.kolorep")))]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """nginx with its own prefix, temporary paths, log and pid file, serving
    the shipped site with its listen addresses, certificate and upstream
    replaced by the test's."""

    def __init__(self, board_port):
        self.dir = tempfile.mkdtemp(prefix="kolo-board-nginx-")
        os.chmod(self.dir, 0o755)  # nginx's workers run as nobody
        key, cert = os.path.join(self.dir, "board.key"), os.path.join(self.dir, "board.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=board.example.org"], check=True, timeout=60,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.http_port, self.https_port = free_port(), free_port()
        site = open(SITE).read()
        for old, new in [("listen 80;", "listen 127.0.0.1:%d;" % self.http_port),
                         ("listen [::]:80;", ""),
                         ("listen 443 ssl http2;", "listen 127.0.0.1:%d ssl http2;" % self.https_port),
                         ("listen [::]:443 ssl http2;", ""),
                         ("/etc/ssl/certs/board.example.org.pem", cert),
                         ("/etc/ssl/private/board.example.org.key", key),
                         ("server 127.0.0.1:8080;", "server 127.0.0.1:%d;" % board_port)]:
            if site.count(old) != 1:
                raise SystemExit("the shipped site no longer has exactly one %r to put the test's value in" % old)
            site = site.replace(old, new)
        open(os.path.join(self.dir, "site.conf"), "w").write(site)
        temp = "".join("%s_temp_path %s;\n" % (kind, os.path.join(self.dir, kind))
                       for kind in ["client_body", "proxy", "fastcgi", "uwsgi", "scgi"])
        self.error_log = os.path.join(self.dir, "error.log")
        open(os.path.join(self.dir, "nginx.conf"), "w").write(
            "daemon off;\nworker_processes 1;\npid %s;\nerror_log %s info;\nevents { worker_connections 128; }\n"
            "http {\naccess_log %s;\n%sinclude %s;\n}\n"
            % (os.path.join(self.dir, "nginx.pid"), self.error_log, os.path.join(self.dir, "access.log"), temp,
               os.path.join(self.dir, "site.conf")))
        self.proc = subprocess.Popen([NGINX, "-p", self.dir, "-c", os.path.join(self.dir, "nginx.conf"),
                                      "-e", self.error_log], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.time() + START_SECONDS
        while time.time() < deadline and self.proc.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", self.https_port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        self.stop()
        raise SystemExit("nginx did not start within %d s: exit %r, %s" % (START_SECONDS, self.proc.returncode,
                                                                           self.log()[-2000:]))

    def log(self):
        try:
            return open(self.error_log, errors="replace").read()
        except OSError:
            return ""

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def request(port, method, path, source, body=None, headers=None, tls=True):
    """One request from the loopback address `source`; status, headers, body."""
    if tls:
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        c = http.client.HTTPSConnection("127.0.0.1", port, timeout=REQUEST_SECONDS, context=context,
                                        source_address=(source, 0))
    else:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=REQUEST_SECONDS, source_address=(source, 0))
    try:
        c.request(method, path, body=body, headers=dict({"Host": "board.example.org"}, **(headers or {})))
        r = c.getresponse()
        return r.status, dict((k.lower(), v) for k, v in r.getheaders()), r.read()
    except (OSError, http.client.HTTPException) as e:
        return None, {}, repr(e).encode()
    finally:
        c.close()


def send(port, source, name, data, tls=True, forwarded=None):
    headers = {"Content-Type": "application/octet-stream"}
    if forwarded:
        headers["X-Forwarded-For"] = forwarded
    status, _, body = request(port, "POST", "/api/scores?name=" + urllib.parse.quote(name), source, data, headers, tls)
    return status, body


def hashes(store):
    """Each game's address hash by its name, from the operator's listing."""
    out = subprocess.run([BOARD, "games", "--recent", "100"] + store, stdout=subprocess.PIPE, timeout=120).stdout
    rows = [line.split("\t") for line in out.decode().splitlines()[1:]]
    return {r[6]: r[4] for r in rows if len(r) == 7}


def main():
    folder = tempfile.mkdtemp(prefix="kolo-board-nginx-data-")
    store = ["--data", folder]
    board = Board(BOARD, store + ["--trusted-proxy", NGINX_ADDRESS, "--verifiers", "2",
                                  "--submissions-per-minute", str(PER_MINUTE)])
    nginx = None
    try:
        nginx = Nginx(board.port)
        proxied(board, nginx, store)
    finally:
        if nginx:
            if failures:
                print("nginx's log:\n" + nginx.log()[-3000:])
            nginx.stop()
        board.stop()
        shutil.rmtree(folder, ignore_errors=True)
    report()


def proxied(board, nginx, store):
    tls = nginx.https_port
    status, headers, page = request(tls, "GET", "/", "127.0.0.2")
    check(status == 200 and b"kolo" in page and "content-security-policy" in headers,
          "the board's page through nginx over TLS, with the board's own headers (%r)" % status)
    check(headers.get("strict-transport-security", "").startswith("max-age="), "and nginx's HSTS")
    status, headers, _ = request(nginx.http_port, "GET", "/api/scores", "127.0.0.2", tls=False)
    check(status == 301 and headers.get("location", "").startswith("https://board.example.org/"),
          "plain HTTP sent to HTTPS (%r %r)" % (status, headers.get("location")))

    # Client 127.0.0.2 through nginx: two games, then limited.
    game = iter(files)
    results = [send(tls, "127.0.0.2", "Two%d" % i, next(game)) for i in range(PER_MINUTE)]
    check([s for s, _ in results] == [201] * PER_MINUTE, "client .2's games through nginx accepted: %r" % results)
    status, body = send(tls, "127.0.0.2", "TwoMore", files[-1])
    check(status == 429, "its next one limited (%r %r)" % (status, body[:120]))
    # Another client behind the same nginx has its own allowance, even when
    # it claims to be .2 (its header comes before the address nginx adds).
    status, body = send(tls, "127.0.0.3", "Three", next(game), forwarded="127.0.0.2")
    check(status == 201, "client .3 through nginx, claiming to be .2: accepted, its own bucket (%r %r)"
          % (status, body[:120]))
    status, body = send(tls, "127.0.0.2", "TwoClaims", files[-1], forwarded="127.0.0.9")
    check(status == 429, "client .2 claiming to be .9 through nginx: still .2, limited (%r)" % status)
    # Straight to the board's port, a forged header is the peer's own say.
    status, body = send(board.port, "127.0.0.2", "TwoDirect", files[-1], tls=False, forwarded="127.0.0.8")
    check(status == 429, "client .2 straight to the board claiming .8: counted as .2, limited (%r %r)"
          % (status, body[:120]))
    status, body = send(board.port, "127.0.0.4", "FourForged", next(game), tls=False, forwarded="127.0.0.3")
    check(status == 201, "client .4 straight to the board claiming .3: accepted (%r %r)" % (status, body[:120]))
    status, body = send(board.port, "127.0.0.4", "Four", next(game), tls=False)
    check(status == 201, "client .4 straight, without the header: accepted (%r)" % status)
    status, body = send(board.port, NGINX_ADDRESS, "Proxy", next(game), tls=False)
    check(status == 201, "a game straight from nginx's own address (%r)" % status)

    h = hashes(store)
    check(h.get("Two0") and h.get("Two0") == h.get("Two1"), "the two of client .2 share its hash: %r" % h)
    check(len({h.get("Two0"), h.get("Three"), h.get("Four"), h.get("Proxy")}) == 4,
          "clients .2, .3, .4 and nginx each have their own: %r" % h)
    check(h.get("FourForged") == h.get("Four"), "the forged direct game is counted as its peer .4: %r" % h)

    # nginx's limits are the board's.
    status, _, _ = request(tls, "POST", "/api/scores?name=Big", "127.0.0.5", b"\0" * (1100 * 1024),
                           {"Content-Type": "application/octet-stream"})
    check(status == 413, "a body over the board's limit refused by nginx (%r)" % status)
    status, _, _ = request(tls, "GET", "/", "127.0.0.5", headers={"X-Filler": "x" * 7000, "X-More": "y" * 7000,
                                                                      "X-Yet-More": "z" * 7000})
    check(status == 400, "a head over 16 KiB refused by nginx (%r)" % status)
    status, _, _ = request(tls, "GET", "/metrics", "127.0.0.5")
    check(status == 404, "no /metrics through nginx (%r)" % status)


main()
