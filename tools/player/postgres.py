"""A throwaway PostgreSQL cluster in a temporary folder, on a Unix socket there
and a free port number, run as the user nobody when started by root (PostgreSQL
refuses root); remove() stops it and deletes everything."""
import os
import pwd
import shutil
import socket
import subprocess
import tempfile

PG_BIN = "/usr/lib/postgresql/15/bin"


class Postgres:
    def __init__(self, durable=False):
        # Tests need no durability across a crash of the machine; measurements do.
        sync = [] if durable else ["--no-sync"]
        fsync = "" if durable else " -c fsync=off"
        self.dir = tempfile.mkdtemp(prefix="kolo-board-pg-")
        os.chmod(self.dir, 0o755)
        self.user = []
        if os.getuid() == 0:
            # PostgreSQL refuses to run as root.
            nobody = pwd.getpwnam("nobody")
            os.chown(self.dir, nobody.pw_uid, nobody.pw_gid)
            self.user = ["runuser", "-u", "nobody", "--"]
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        data = os.path.join(self.dir, "data")
        self.run([PG_BIN + "/initdb", "-D", data, "-A", "trust", "-U", "board"] + sync)
        self.options = "-k %s -p %d -c listen_addresses=''%s" % (self.dir, self.port, fsync)
        self.start()
        self.uri = "postgresql:///postgres?host=%s&port=%d&user=board" % (self.dir, self.port)

    def start(self):
        self.run([PG_BIN + "/pg_ctl", "-D", os.path.join(self.dir, "data"), "-w", "-t", "60", "-l",
                  os.path.join(self.dir, "log"), "-o", self.options, "start"])

    def stop(self):
        """Stops the server (what a board sees as its database gone); start() again."""
        self.run([PG_BIN + "/pg_ctl", "-D", os.path.join(self.dir, "data"), "-w", "-t", "60", "-m", "fast", "stop"])

    def run(self, command):
        r = subprocess.run(self.user + command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        if r.returncode != 0:
            raise SystemExit("%s failed: %s" % (command[0], r.stdout.decode(errors="replace")[-2000:]))

    def remove(self):
        subprocess.run(self.user + [PG_BIN + "/pg_ctl", "-D", os.path.join(self.dir, "data"), "-m", "immediate",
                                    "stop"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        shutil.rmtree(self.dir, ignore_errors=True)
