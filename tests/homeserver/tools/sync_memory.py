#!/usr/bin/env python3
"""Runs repeated large initial syncs against the test homeserver and prints, after each, the time,
the size on the wire, the encoding and the server's resident memory.

  sync_memory.py --binary build/tests/homeserver/tovren-test-homeserver --data /tmp/hs-big [--syncs 20]

An empty data directory is first filled with 1,000 rooms of 100 messages each (the size of the
sync benchmark); a filled one is reused as it is.
"""
import argparse
import http.client
import json
import os
import signal
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

ROOMS = 1000
EVENTS_PER_ROOM = 100
USER = "me"
PASSWORD = "bench-password"
QT_ACCEPT_ENCODING = "zstd, br, gzip, deflate"


class Server:
    def __init__(self, binary, data):
        self.proc = subprocess.Popen([binary, "--listen", "127.0.0.1:0", "--data", data, "--server-name", "bench"],
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("http://"):
            self.proc.kill()
            sys.exit("the homeserver did not start")
        self.port = int(line.rsplit(":", 1)[1])

    def connect(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=1800)

    def memory_kb(self):
        fields = {}
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    fields[key] = int(value.split()[0])
        return fields

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(timeout=60)


def call(conn, method, path, body=None, token=None, headers=None):
    h = dict(headers or {})
    if token:
        h["Authorization"] = "Bearer " + token
    payload = None
    if body is not None:
        payload = json.dumps(body)
        h["Content-Type"] = "application/json"
    conn.request(method, path, payload, h)
    res = conn.getresponse()
    return res, res.read()


def ok(conn, method, path, body=None, token=None):
    res, raw = call(conn, method, path, body, token)
    if res.status != 200:
        sys.exit(f"{method} {path}: {res.status} {raw[:200]!r}")
    return json.loads(raw)


def register(conn):
    body = {"username": USER, "password": PASSWORD}
    res, raw = call(conn, "POST", "/_matrix/client/v3/register", body)
    if res.status == 401:
        body["auth"] = {"type": "m.login.dummy", "session": json.loads(raw)["session"]}
        return ok(conn, "POST", "/_matrix/client/v3/register", body)["access_token"]
    if res.status != 200:
        sys.exit(f"register: {res.status} {raw[:200]!r}")
    return json.loads(raw)["access_token"]


def login(conn):
    body = {"type": "m.login.password", "identifier": {"type": "m.id.user", "user": USER}, "password": PASSWORD}
    return ok(conn, "POST", "/_matrix/client/v3/login", body)["access_token"]


def fill(server, token):
    next_room = iter(range(ROOMS))
    lock = threading.Lock()

    def sender(worker):
        conn = server.connect()
        while True:
            with lock:
                r = next(next_room, None)
            if r is None:
                return
            room = ok(conn, "POST", "/_matrix/client/v3/createRoom", {"name": f"Room {r}"}, token)["room_id"]
            room = urllib.parse.quote(room, safe="")
            for i in range(EVENTS_PER_ROOM):
                ok(conn, "PUT", f"/_matrix/client/v3/rooms/{room}/send/m.room.message/f{worker}.{r}.{i}",
                   {"msgtype": "m.text", "body": f"message number {i} in a benchmark room"}, token)

    threads = [threading.Thread(target=sender, args=(w,)) for w in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--data", required=True)
    p.add_argument("--syncs", type=int, default=20)
    p.add_argument("--accept-encoding", default=QT_ACCEPT_ENCODING)
    a = p.parse_args()

    os.makedirs(a.data, exist_ok=True)
    filled_marker = os.path.join(a.data, "filled")
    server = Server(a.binary, a.data)
    try:
        conn = server.connect()
        if not os.path.exists(filled_marker):
            started = time.monotonic()
            fill(server, register(conn))
            open(filled_marker, "w").close()
            print(f"filled {ROOMS} rooms x {EVENTS_PER_ROOM} events in {time.monotonic() - started:.0f} s", flush=True)
        token = login(server.connect())
        flt = json.dumps({"room": {"timeline": {"limit": EVENTS_PER_ROOM}, "state": {"lazy_load_members": True}}})
        path = "/_matrix/client/v3/sync?timeout=0&filter=" + urllib.parse.quote(flt, safe="")
        print(f"start: rss {server.memory_kb()['VmRSS'] / 1024:.0f} MB", flush=True)
        for n in range(1, a.syncs + 1):
            # A new connection each time, as a new client would open: each may land on another worker thread.
            conn = server.connect()
            started = time.monotonic()
            res, raw = call(conn, "GET", path, token=token, headers={"Accept-Encoding": a.accept_encoding})
            took = time.monotonic() - started
            encoding = res.getheader("Content-Encoding", "identity")
            if res.status != 200:
                sys.exit(f"sync: {res.status}")
            conn.close()
            body = zlib.decompress(raw, 16 + zlib.MAX_WBITS) if encoding == "gzip" else raw
            decoded = f"{len(body) / 1e6:.1f} MB" if encoding in ("gzip", "identity") else "?"
            time.sleep(0.5)  # the server gives memory back once the answer is sent
            mem = server.memory_kb()
            print(f"sync {n:2}: {took:6.2f} s  {encoding:8} wire {len(raw) / 1e6:5.1f} MB  json {decoded}  "
                  f"rss {mem['VmRSS'] / 1024:6.0f} MB  peak {mem['VmHWM'] / 1024:6.0f} MB", flush=True)
    finally:
        server.stop()


if __name__ == "__main__":
    main()
