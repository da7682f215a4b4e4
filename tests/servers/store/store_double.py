#!/usr/bin/env python3
"""A stand-in for the store's web API, for tests and local runs.

Serves HTTPS on 127.0.0.1 (a certificate for the store's name is given on
the command line) and a plain-HTTP control interface on another 127.0.0.1
port. Prints "PORT <https port> CONTROL <control port>" once both listen.

Answers come, in this order, from the canned answers queued for the path
through the control interface, from the endpoint modules in modules/, or are
a 404. Every request is recorded with its headers and body. An ordinary
answer leaves the connection open for the client's next request, as the
store's servers do; an answer with a fault (a stall, a drip, a length that
lies, no body) closes it.

Control interface (JSON bodies):
  POST /queue     {"path": "/api/...", "answers": [answer, ...]}
  GET  /requests  all recorded requests as JSON (body as hex)
  GET  /requests.txt  the same as lines (see State.requests_text)
  POST /clock     {"offset_seconds": n}  skews the Date header of answers
  POST /tokens    {"kind": ["token", ...]}  bearer tokens the modules accept
                  (a kind without a list accepts any well-formed token)
  POST /catalogue {document}  the catalogue the catalogue module serves (see
                  modules/catalogue.py); the sample catalogue until then
  POST /catalogue/products {"products": [...]}  products served after the
                  sample catalogue's own, their artifacts carrying the digests
                  of the archives served (catalogue/former-edition-products.json
                  is such a list, whose archives the build makes)
  POST /accounts  {"email", "password", "token", "name", "sub", "lifetime",
                  "revoked"}  an account the account endpoint knows
  POST /codes     {"code", "verifier", "email"}  a one-time sign-in code
  GET  /email-codes  the e-mail codes "mailed" so far: [{"email", "digits"}, ...]
  POST /site-code {"email", "challenge"}  what the store site does after its
                  connect page: answers {"code": "<64 hex>"}, a code bound
                  to the challenge (see modules/sign_in_codes.py)
  POST /statement {"email", "machine", "key": "statement"|"legacy",
                  "claims": {...}, "omit": [...], "issued_at": n}
                  answers {"statement": "..."} for a registered account
  POST /reset     forgets queues, requests, clock skew, tokens, accounts,
                  codes, nonces, links, catalogue and what the modules keep
  GET|POST /support  the support inbox (see modules/support.py)
  POST /updates/release, /updates/fault, GET /updates  the download server's
                  update feed and packages (see modules/updates.py)
  GET  /ping

Catalogue pictures come from the --media folder (modules/media.py), plug-in
archives from the --archives folder (modules/downloads.py).

A canned answer: {"status": 200, "headers": {"Name": "value"},
  "body": "text" | "body_hex": "ff00" | "body_file": "/host/path" | "json": value |
  "repeat": {"text": "a", "count": n},
  "no_body": true (no Content-Length and no body, for 204 and 304),
  "content_length": n (announce another length), "close_delimited": true
  (no Content-Length: the body ends when the connection closes), "delay_ms": n (before the
  answer), "read_delay_ms": n (before reading the request body),
  "drip_ms": n (pause between 1024-byte pieces of the body)}
"""
import argparse
import http.server
import json
import os
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.dirname(here)]

from server_support import end_with_parent, payload_of, serve_tls, write_answer  # noqa: E402
from store_state import State  # noqa: E402
import modules  # noqa: E402


class StoreRequest:
    """One request as the modules see it."""

    def __init__(self, method, path, headers, body):
        self.method = method
        self.full_path = path
        self.path = path.split("?")[0]
        self.headers = headers
        self.body = body

    def header(self, name):
        for key, value in self.headers.items():
            if key.lower() == name.lower():
                return value
        return None

    def bearer(self):
        value = self.header("Authorization") or ""
        return value[len("Bearer "):] if value.startswith("Bearer ") else None

    def json(self):
        try:
            return json.loads(self.body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            return None


class StoreHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # As a web server keeping connections alive does: an answer's last piece
    # is not held back waiting for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def handle_any(self):
        state = self.server.state
        path = self.path.split("?")[0]
        canned = state.next_canned(path)
        if canned and canned.get("read_delay_ms"):
            time.sleep(canned["read_delay_ms"] / 1000.0)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        request = StoreRequest(self.command, self.path, dict(self.headers.items()), body)
        state.record(request)
        answer = canned if canned is not None else modules.answer(request, state)
        self.send_answer(answer, state)

    def send_answer(self, answer, state):
        headers = dict(answer.get("headers", {}))
        if "json" in answer and "Content-Type" not in headers:
            headers["Content-Type"] = "application/json"
        write_answer(self, answer, payload_of(answer), headers, state.clock_offset, keep_alive=True)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any


class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, payload, content_type="application/json"):
        data = payload.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def module_control(self, method, command):
        answer = modules.CONTROLS[self.path](self.server.state, method, command)
        if answer is None:
            self.reply(404, "{}")
        else:
            self.reply(200, json.dumps(answer))

    def do_GET(self):
        state = self.server.state
        if self.path == "/requests":
            self.reply(200, json.dumps(state.requests_json()))
        elif self.path == "/requests.txt":
            self.reply(200, state.requests_text(), "text/plain")
        elif self.path == "/email-codes":
            self.reply(200, json.dumps(state.email_codes_sent()))
        elif self.path == "/ping":
            self.reply(200, "{}")
        elif self.path in modules.CONTROLS:
            self.module_control("GET", {})
        else:
            self.reply(404, "{}")

    def do_POST(self):
        state = self.server.state
        length = int(self.headers.get("Content-Length") or 0)
        try:
            command = json.loads(self.rfile.read(length) or b"{}")
        except ValueError:
            self.reply(400, '{"error":"not json"}')
            return
        if self.path == "/queue":
            state.queue(command["path"], command.get("answers", []))
        elif self.path == "/clock":
            state.clock_offset = float(command.get("offset_seconds", 0))
        elif self.path == "/tokens":
            state.set_tokens(command)
        elif self.path == "/catalogue":
            state.set_catalogue(command)
        elif self.path == "/catalogue/products":
            state.add_products(command.get("products", []))
        elif self.path == "/accounts":
            state.add_account(command)
        elif self.path == "/codes":
            state.add_code(command["code"], command["verifier"], command["email"])
        elif self.path == "/site-code":
            code = modules.sign_in_codes.site_code(state, command.get("email", ""), command.get("challenge", ""))
            self.reply(200, json.dumps({"code": code}))
            return
        elif self.path == "/statement":
            account = state.account_by_email(command.get("email", ""))
            if account is None:
                self.reply(404, '{"error":"no such account"}')
                return
            statement = modules.accounts.statement_for(state, account, command.get("machine", ""),
                                                       command.get("key", "statement"), command.get("claims"),
                                                       command.get("omit", ()), command.get("issued_at"))
            self.reply(200, json.dumps({"statement": statement}))
            return
        elif self.path == "/reset":
            state.reset()
        elif self.path in modules.CONTROLS:
            self.module_control("POST", command)
            return
        else:
            self.reply(404, "{}")
            return
        self.reply(200, "{}")


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--statement-key", help="PEM private key that signs account statements")
    parser.add_argument("--legacy-key", help="PEM private key of the former statement key")
    parser.add_argument("--client-key", help="file with the client authentication key in hexadecimal")
    parser.add_argument("--catalogue", default=os.path.join(here, "catalogue", "sample-catalogue.json"))
    parser.add_argument("--media", help="folder of the catalogue pictures (see modules/media.py)")
    parser.add_argument("--archives", help="folder of the plug-in archives (see modules/downloads.py)")
    parser.add_argument("--stay", action="store_true", help="keep running when the parent ends")
    parser.add_argument("--feed-key", help="PEM private key of the feed signer")
    parser.add_argument("--package-key", help="PEM private key of the package signer")
    parser.add_argument("--tools", help="folder of nexory-package and nexory-version-patch")
    parser.add_argument("--pki", help="folder of the test PKI (the maker signer signs newer programs)")
    args = parser.parse_args()
    modules.updates.SETTINGS.update({"feed_key": args.feed_key, "package_key": args.package_key,
                                     "tools": args.tools, "pki": args.pki})

    client_key = None
    if args.client_key:
        with open(args.client_key, encoding="ascii") as f:
            client_key = bytes.fromhex(f.read().strip())
    state = State(statement_key=args.statement_key, catalogue_path=args.catalogue, legacy_key=args.legacy_key,
                  client_key=client_key)
    state.media_folder = args.media
    state.archives_folder = args.archives
    store = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), StoreHandler)
    store.daemon_threads = True
    store.state = state
    serve_tls(store, args.cert, args.key)

    control = http.server.ThreadingHTTPServer(("127.0.0.1", args.control_port), ControlHandler)
    control.daemon_threads = True
    control.state = state

    serve(store)
    serve(control)
    print("PORT %d CONTROL %d" % (store.server_address[1], control.server_address[1]), flush=True)

    end_with_parent(args.stay)


if __name__ == "__main__":
    sys.exit(main())
