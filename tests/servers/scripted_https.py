#!/usr/bin/env python3
"""A scripted HTTP(S) server on 127.0.0.1 for tests of the HTTPS layer.

Answers come from a JSON routes file, read again on every request, so a test
changes the next answers by rewriting it:
  {"/path": [answer, ...]}   answers are used in turn; the last one repeats
  answer: a canned answer as server_support.payload_of and write_answer
          take it ({"status": 200, "body": "text", ...}); "keep_alive": true
          leaves the connection open after an ordinary answer
Every request is appended to the log file as one JSON line (method, path,
headers, body as hex, the client's port, and over TLS whether its handshake resumed a session). The chosen port is printed as "PORT <n>" on stdout.
"""
import argparse
import http.server
import json
import sys
import threading

from server_support import end_with_parent, payload_of, serve_tls, write_answer

served = {}
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # As a web server keeping connections alive does: an answer's last piece
    # is not held back waiting for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with lock:
            with open(self.server.log_path, "a") as log:
                line = {"method": self.command, "path": self.path,
                        "headers": {k: v for k, v in self.headers.items()}, "body_hex": body.hex()}
                line["client_port"] = self.client_address[1]
                if hasattr(self.connection, "session_reused"):
                    line["resumed"] = self.connection.session_reused
                log.write(json.dumps(line) + "\n")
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
        write_answer(self, answer, payload_of(answer), keep_alive=bool(answer.get("keep_alive")))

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
        serve_tls(server, args.cert, args.key)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    end_with_parent()


if __name__ == "__main__":
    sys.exit(main())
