#!/usr/bin/python3
"""A small HTTPS server on 127.0.0.1 for the offline installation tests.

Usage: https_test_server.py ROOT CERT KEY
Prints the port it listens on, then serves:
  /files/NAME          the file ROOT/NAME with its Content-Length
  /redirect/NAME       302 to /files/NAME
  /http-redirect/NAME  302 to the same file over plain http
  /status/CODE         that status
  /cut/NAME            the full Content-Length, half the body, then the connection closes
  /stall/NAME          the full Content-Length, then silence (curl averages its speed over
                       several seconds, so body bytes sent first would delay its stall time-out)
It ends by itself after a minute, so a test that dies never leaves it behind.
"""
import http.server
import os
import ssl
import sys
import threading
import time

ROOT, CERT, KEY = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read(self, name):
        path = os.path.join(ROOT, os.path.basename(name))
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for key, value in headers:
            self.send_header(key, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        kind, _, rest = self.path[1:].partition("/")
        port = self.server.server_address[1]
        if kind == "redirect":
            return self.answer(302, headers=[("Location", "/files/" + rest)])
        if kind == "http-redirect":
            return self.answer(302, headers=[("Location", f"http://127.0.0.1:{port}/files/{rest}")])
        if kind == "status":
            return self.answer(int(rest), b"status")
        body = self.read(rest)
        if body is None:
            return self.answer(404, b"missing")
        if kind == "files":
            return self.answer(200, body)
        if kind in ("cut", "stall"):
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if kind == "stall":
                self.wfile.flush()
                time.sleep(30)
            else:
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
            self.close_connection = True
            return
        self.answer(404, b"unknown")


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(CERT, KEY)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Timer(60, lambda: os._exit(0)).start()
server.serve_forever()
