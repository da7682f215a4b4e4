#!/usr/bin/env python3
"""A scripted HTTP(S) server on 127.0.0.1 for tests of the HTTPS layer.

Answers come from a JSON routes file, read again on every request, so a test
changes the next answers by rewriting it:
  {"/path": [answer, ...]}   answers are used in turn; the last one repeats
  answer: {"status": 200, "headers": {"Name": "value"}, "body": "text"
           | "body_hex": "00ff", "delay_ms": 0, "drip_ms": 0,
           "content_length": n (announce a length other than the body's)}
Every request is appended to the log file as one JSON line (method, path,
headers, body as hex). The chosen port is printed as "PORT <n>" on stdout.
"""
import argparse
import http.server
import json
import os
import ssl
import sys
import threading
import time

served = {}
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with lock:
            with open(self.server.log_path, "a") as log:
                log.write(json.dumps({"method": self.command, "path": self.path,
                                      "headers": {k: v for k, v in self.headers.items()},
                                      "body_hex": body.hex()}) + "\n")
            try:
                with open(self.server.routes_path) as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            path = self.path.split("?")[0]
            answers = routes.get(path) or [{"status": 404, "body": ""}]
            index = served.get(path, 0)
            served[path] = index + 1
            answer = answers[min(index, len(answers) - 1)]
        time.sleep(answer.get("delay_ms", 0) / 1000.0)
        if "body_hex" in answer:
            payload = bytes.fromhex(answer["body_hex"])
        else:
            payload = answer.get("body", "").encode("utf-8")
        self.send_response_only(answer.get("status", 200))
        headers = answer.get("headers", {})
        for name, value in headers.items():
            self.send_header(name, value)
        if "Date" not in headers:
            self.send_header("Date", self.date_time_string())
        if not answer.get("no_length"):
            self.send_header("Content-Length", str(answer.get("content_length", len(payload))))
        self.send_header("Connection", "close")
        self.end_headers()
        drip = answer.get("drip_ms", 0)
        try:
            if drip:
                for i in range(0, len(payload), 1024):
                    self.wfile.write(payload[i:i + 1024])
                    self.wfile.flush()
                    time.sleep(drip / 1000.0)
            else:
                self.wfile.write(payload)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.routes_path = args.routes
    server.log_path = args.log
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    # Ends with its parent: a test that dies leaves no server behind.
    parent = os.getppid()

    def watch():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
