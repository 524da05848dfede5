#!/usr/bin/env python3
"""Answers of the emulator to normal clients while others misbehave.

Usage: emulator_load.py BASE_URL [--slow N] [--idle N] [--workers N] [--seconds S] [--cacert PEM]

Starts N slow clients that send a request one byte a second, N idle
connections (half never send anything, half stay open after one answered
request), then WORKERS threads that each read the catalog list over and over
on a new connection per read (as separate plug-in processes do), for S
seconds. Prints the reads done, the reads that failed or timed out (10 s)
and the slowest read. With an https URL (and --cacert, the emulator's
certificate) every connection is TLS; with --workers 0 it only keeps the
slow and idle clients going for S seconds, as a load beside other clients.
"""
import argparse
import json
import socket
import ssl
import threading
import time
import urllib.parse


TLS = None


def connect(host, port, timeout):
    s = socket.create_connection((host, port), timeout=timeout)
    if TLS is not None:
        s = TLS.wrap_socket(s, server_hostname="localhost")
    return s


def request(host, port, raw, timeout=10.0):
    with connect(host, port, timeout) as s:
        s.settimeout(timeout)
        s.sendall(raw)
        data = b""
        while True:
            head_end = data.find(b"\r\n\r\n")
            if head_end >= 0:
                head = data[:head_end].decode("latin-1")
                length = 0
                for line in head.split("\r\n")[1:]:
                    name, _, value = line.partition(":")
                    if name.strip().lower() == "content-length":
                        length = int(value.strip())
                if len(data) >= head_end + 4 + length:
                    return int(head.split(" ")[1]), data[head_end + 4:head_end + 4 + length]
            chunk = s.recv(65536)
            if not chunk:
                raise OSError("connection closed before the answer")
            data += chunk


def login(host, port):
    form = "grant_type=urn%3Azolt%3Aparams%3Aoauth%3Agrant-type%3Aapikey&apikey=emu-dev-apikey"
    raw = ("POST /identity/token HTTP/1.1\r\nHost: x\r\nAuthorization: Basic aHY6aHY=\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n"
           "Connection: close\r\n\r\n%s" % (len(form), form)).encode()
    status, body = request(host, port, raw)
    if status != 200:
        raise SystemExit("login failed: %d %r" % (status, body[:200]))
    return json.loads(body)["access_token"]


def slow_client(host, port, stop):
    text = b"GET /api/v1-beta/catalogs HTTP/1.1\r\nHost: x\r\n" + b"X-Slow: " + b"a" * 4000 + b"\r\n\r\n"
    while not stop.is_set():
        try:
            with connect(host, port, 5) as s:
                for b in text:
                    if stop.wait(1.0):
                        return
                    s.sendall(bytes([b]))
        except OSError:
            if stop.wait(0.2):
                return


def idle_client(host, port, token, answered, stop, held):
    try:
        s = connect(host, port, 10)
        held.append(s)
        if answered:
            s.sendall(("GET /api/v1-beta/catalogs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer %s\r\n\r\n"
                       % token).encode())
            s.recv(65536)
    except OSError:
        pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("url")
    p.add_argument("--slow", type=int, default=40)
    p.add_argument("--idle", type=int, default=100)
    p.add_argument("--workers", type=int, default=32)
    p.add_argument("--seconds", type=float, default=30)
    p.add_argument("--cacert")
    a = p.parse_args()
    u = urllib.parse.urlparse(a.url)
    global TLS
    if u.scheme == "https":
        TLS = ssl.create_default_context(cafile=a.cacert)
    host, port = u.hostname, u.port
    token = login(host, port)
    stop = threading.Event()
    threads = [threading.Thread(target=slow_client, args=(host, port, stop), daemon=True) for _ in range(a.slow)]
    for t in threads:
        t.start()
    held = []
    idlers = [threading.Thread(target=idle_client, args=(host, port, token, i % 2 == 1, stop, held), daemon=True)
              for i in range(a.idle)]
    for t in idlers:
        t.start()
    time.sleep(1.0)
    if a.workers == 0:
        time.sleep(a.seconds)

    raw = ("GET /api/v1-beta/catalogs HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer %s\r\n"
           "Connection: close\r\n\r\n" % token).encode()
    lock = threading.Lock()
    counts = {"ok": 0, "failed": 0, "slowest": 0.0}
    end = time.monotonic() + a.seconds

    def worker():
        while time.monotonic() < end:
            t0 = time.monotonic()
            try:
                status, _ = request(host, port, raw)
                ok = status == 200
            except OSError:
                ok = False
            took = time.monotonic() - t0
            with lock:
                counts["ok" if ok else "failed"] += 1
                counts["slowest"] = max(counts["slowest"], took)

    workers = [threading.Thread(target=worker) for _ in range(a.workers)]
    for t in workers:
        t.start()
    for t in workers:
        t.join()
    stop.set()
    for s in held:
        s.close()
    print("slow=%d idle=%d workers=%d seconds=%g: reads %d, failed %d, slowest %.2f s"
          % (a.slow, a.idle, a.workers, a.seconds, counts["ok"], counts["failed"], counts["slowest"]))


if __name__ == "__main__":
    main()
