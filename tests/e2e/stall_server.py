#!/usr/bin/env python3
"""A loopback server that never finishes an answer: each GET gets a 200 header announcing
100,000 bytes of PNG, the first 1,000 of them, and then silence until the client hangs up.

  stall_server.py LOG    prints its port, then appends "held PATH" to LOG for each answer it
                         holds and "released PATH" when that client hangs up
"""
import socket
import sys
import threading

HEAD = b"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n"
PART = b"\x89PNG\r\n\x1a\n" + b"\0" * 992

log = open(sys.argv[1], "a", buffering=1)
lock = threading.Lock()


def note(text):
    with lock:
        log.write(text + "\n")


def serve(conn):
    with conn:
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = conn.recv(4096)
            if not chunk:
                return
            request += chunk
        path = request.split(b" ", 2)[1].decode("latin-1")
        conn.sendall(HEAD + PART)
        note("held " + path)
        try:
            while conn.recv(4096):
                pass
        except OSError:
            pass
        note("released " + path)


server = socket.create_server(("127.0.0.1", 0))
print(server.getsockname()[1], flush=True)
while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
