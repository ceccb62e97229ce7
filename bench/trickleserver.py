#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# An HTTP server on 127.0.0.1 of one folder with byte ranges (the end of a range honoured),
# one response per connection. The second request for each path is served at full speed for
# 2 MiB and then at 1 KiB/s: one slow connection among fast ones. Each run of a benchmark asks
# for the file under a path of its own (/RUN/NAME), so each starts with fresh counts.
#   trickleserver.py FOLDER PORT
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
FAST = 2 * 1024 * 1024
counts = {}
lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with lock:
            index = counts.get(self.path, 0)
            counts[self.path] = index + 1
        name = os.path.join(FOLDER, os.path.basename(self.path))
        try:
            size = os.path.getsize(name)
        except OSError:
            self.send_error(404)
            return
        first, last = 0, size - 1
        ranged = self.headers.get("Range", "")
        if ranged.startswith("bytes="):
            a, _, b = ranged[6:].partition("-")
            first = int(a or 0)
            if b:
                last = min(int(b), size - 1)
        if first > last:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        self.send_response(206 if ranged else 200)
        if ranged:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(last - first + 1))
        self.send_header("Connection", "close")
        self.end_headers()
        sent = 0
        with open(name, "rb") as f:
            f.seek(first)
            left = last - first + 1
            try:
                while left > 0:
                    slow = index == 1 and sent >= FAST
                    n = min(left, 256 if slow else 256 * 1024)
                    piece = f.read(n)
                    if not piece:
                        break
                    self.wfile.write(piece)
                    self.wfile.flush()
                    sent += len(piece)
                    left -= len(piece)
                    if slow:
                        time.sleep(0.25)
            except (BrokenPipeError, ConnectionResetError):
                pass
        self.close_connection = True


ThreadingHTTPServer.daemon_threads = True
ThreadingHTTPServer(("127.0.0.1", int(sys.argv[2])), Handler).serve_forever()
