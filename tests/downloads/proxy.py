#!/usr/bin/env python3
"""A small HTTP proxy on 127.0.0.1 for the tests of downloads and updates through a proxy.

Takes absolute-URI requests (GET, HEAD: http:// links) and CONNECT tunnels (https://
links). Every request goes to --log as a line "METHOD TARGET login=USER" (USER is "-"
without a Proxy-Authorization header; the password is never written). With --login
USER:PASSWORD a request without that login is answered 407. The chosen port is printed
on standard output once the proxy listens.
"""
import argparse
import base64
import http.server
import select
import socket
import socketserver
import sys
import urllib.parse

HOP_HEADERS = ("proxy-authorization", "proxy-connection", "connection", "keep-alive")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def login(self):
        auth = self.headers.get("Proxy-Authorization", "")
        if not auth.startswith("Basic "):
            return None, None
        try:
            user, _, password = base64.b64decode(auth[6:]).decode("utf-8").partition(":")
        except ValueError:
            return None, None
        return user, password

    def admitted(self):
        user, password = self.login()
        with open(self.server.log_file, "a") as log:
            log.write("%s %s login=%s\n" % (self.command, self.path, user or "-"))
        if self.server.required and (user, password) != self.server.required:
            self.send_response(407)
            self.send_header("Proxy-Authenticate", 'Basic realm="test proxy"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return False
        return True

    def do_CONNECT(self):
        if not self.admitted():
            return
        host, _, port = self.path.rpartition(":")
        try:
            upstream = socket.create_connection((host, int(port)))
        except OSError:
            self.send_response(502)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.close_connection = True
        client = self.connection
        sockets = [client, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], 30)
                if not readable:
                    break
                done = False
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        done = True
                        break
                    (upstream if s is client else client).sendall(data)
                if done:
                    break
        except OSError:
            pass
        upstream.close()

    def forward(self):
        if not self.admitted():
            return
        url = urllib.parse.urlsplit(self.path)
        path = (url.path or "/") + ("?" + url.query if url.query else "")
        try:
            upstream = socket.create_connection((url.hostname, url.port or 80))
        except OSError:
            self.send_response(502)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        headers = "".join("%s: %s\r\n" % (k, v) for k, v in self.headers.items() if k.lower() not in HOP_HEADERS)
        upstream.sendall(("%s %s HTTP/1.1\r\n%sConnection: close\r\n\r\n" % (self.command, path, headers)).encode())
        self.close_connection = True
        try:
            while True:
                data = upstream.recv(65536)
                if not data:
                    break
                self.wfile.write(data)
        except OSError:
            pass
        upstream.close()

    do_GET = forward
    do_HEAD = forward


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--login")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.log_file = args.log
    server.required = tuple(args.login.split(":", 1)) if args.login else None
    print(server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
