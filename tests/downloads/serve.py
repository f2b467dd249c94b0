#!/usr/bin/env python3
"""A small HTTP/HTTPS server on 127.0.0.1 for the download tests and the benchmark.

Serves the files of ROOT with byte ranges, and a few special paths:
  /redirect/NAME   302 to /NAME
  /slow/NAME       NAME sent in 64 KiB pieces with a pause after each (--slow-ms)
  /nolength/NAME   NAME without a Content-Length (the connection closes at the end)
  anything missing 404
Every request line and its Range header go to --log, and a line "closed PATH after N
of M bytes" when the client closes the connection before the end. The chosen port is
printed on standard output once the server listens.
"""
import argparse
import http.server
import os
import socketserver
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def note(self):
        if self.server.log_file:
            with open(self.server.log_file, "a") as log:
                log.write("%s %s range=%s\n" % (self.command, self.path, self.headers.get("Range", "-")))

    def do_HEAD(self):
        self.handle_request(False)

    def do_GET(self):
        self.handle_request(True)

    def handle_request(self, body):
        self.note()
        path = self.path.split("?", 1)[0]
        mode = ""
        for prefix in ("/redirect/", "/slow/", "/nolength/"):
            if path.startswith(prefix):
                mode = prefix.strip("/")
                path = "/" + path[len(prefix):]
        if mode == "redirect":
            self.send_response(302)
            scheme = "https" if self.server.tls else "http"
            self.send_header("Location", "%s://%s%s" % (scheme, self.headers.get("Host", "127.0.0.1"), path))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        name = os.path.basename(path)
        file = os.path.join(self.server.root, name)
        if not name or not os.path.isfile(file):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        size = os.path.getsize(file)
        start = 0
        rng = self.headers.get("Range")
        if rng and rng.startswith("bytes=") and mode != "nolength":
            first = rng[6:].split("-", 1)[0]
            if first.isdigit():
                start = int(first)
        if start >= size and size > 0:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if start > 0:
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        else:
            self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        if mode == "nolength":
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(size - start))
        self.end_headers()
        if not body:
            return
        piece = 64 * 1024 if mode == "slow" else 1024 * 1024
        sent = 0
        try:
            with open(file, "rb") as f:
                f.seek(start)
                while True:
                    data = f.read(piece)
                    if not data:
                        break
                    self.wfile.write(data)
                    sent += len(data)
                    if mode == "slow":
                        self.wfile.flush()
                        time.sleep(self.server.slow_ms / 1000.0)
        except (BrokenPipeError, ConnectionResetError):
            # The client went away before the end: the tests of a cancel look for this.
            if self.server.log_file:
                with open(self.server.log_file, "a") as log:
                    log.write("closed %s after %d of %d bytes\n" % (self.path, sent, size - start))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--log")
    parser.add_argument("--slow-ms", type=int, default=100)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.root = args.root
    server.log_file = args.log
    server.slow_ms = args.slow_ms
    server.tls = bool(args.cert)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
