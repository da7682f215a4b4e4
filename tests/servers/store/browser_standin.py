#!/usr/bin/env python3
"""A stand-in for the user's web browser during a browser sign-in.

Registered as the program that opens https addresses (or called by a test
opener), it gets the application's start address, which sends it on to the store
site's connect address (or that address itself), does what the store site
does once the user signed in there (asks the store double's control port for
a code bound to the address's code_challenge), then calls the desktop
application's loopback callback as a browser would.

  browser_standin.py [--control-port P] [--email E] [--before V,V,...]
                     [--finish code|cancelled|none] [--log FILE] [--pause S] ADDRESS

--before sends crafted requests first, one connection each, to show the
listener refuses them and goes on waiting: "malformed" (no code parameter),
"foreign-host" (Host localhost:<port>), "no-host", "two-hosts",
"wrong-state", "upper-code", "http10", "third-parameter", "slow" (a head
that never ends), "other-peer" (from 127.0.0.2, closed unanswered).
--finish is the last request: the code (default), the user's cancel, or
nothing. --log appends "<variant> <status line or -closed->" per request.
"""
import argparse
import json
import socket
import sys
import time
import urllib.parse
import urllib.request

BROWSER_HEADERS = ("User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) Stand-in\r\n"
                   "Accept: text/html,application/xhtml+xml\r\nAccept-Language: en\r\n")


def mint_code(control_port, email, challenge):
    body = json.dumps({"email": email, "challenge": challenge}).encode("utf-8")
    request = urllib.request.Request("http://127.0.0.1:%d/site-code" % control_port, data=body, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return json.loads(answer.read())["code"]


def send(port, head, source="127.0.0.1", drip=False):
    """The status line of the answer, or "-closed-" when none came."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.settimeout(10)
        s.bind((source, 0))
        s.connect(("127.0.0.1", port))
        data = head.encode("latin-1")
        if drip:
            s.sendall(data[: len(data) // 2])
            time.sleep(3)
            try:
                s.sendall(data[len(data) // 2:])
            except OSError:
                pass
        else:
            s.sendall(data)
        answer = b""
        try:
            while True:
                piece = s.recv(4096)
                if not piece:
                    break
                answer += piece
        except OSError:
            pass
    return answer.split(b"\r\n", 1)[0].decode("latin-1") if answer else "-closed-"


def connect_address(port):
    """Where the listener's start address sends the browser (its Location)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.settimeout(10)
        s.connect(("127.0.0.1", port))
        s.sendall(("GET /nexory/start HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s\r\n" % (port, BROWSER_HEADERS)).encode("latin-1"))
        answer = b""
        while True:
            piece = s.recv(4096)
            if not piece:
                break
            answer += piece
    for line in answer.decode("latin-1").split("\r\n"):
        if line.startswith("Location: "):
            return line[len("Location: "):]
    return ""


def request(port, query, host=None, version="HTTP/1.1", extra_host=None):
    host_lines = "" if host == "" else "Host: %s\r\n" % (host or "127.0.0.1:%d" % port)
    if extra_host:
        host_lines += "Host: %s\r\n" % extra_host
    return "GET /nexory/callback?%s %s\r\n%s%s\r\n" % (query, version, host_lines, BROWSER_HEADERS)


def crafted(variant, port, state, code):
    good = "state=%s&code=%s" % (state, code)
    table = {
        "malformed": (request(port, "state=%s" % state), {}),
        "foreign-host": (request(port, good, host="localhost:%d" % port), {}),
        "no-host": (request(port, good, host=""), {}),
        "two-hosts": (request(port, good, extra_host="127.0.0.1:%d" % port), {}),
        "wrong-state": (request(port, "state=%s&code=%s" % ("0" * 64, code)), {}),
        "upper-code": (request(port, "state=%s&code=%s" % (state, code.upper())), {}),
        "http10": (request(port, good, version="HTTP/1.0"), {}),
        "third-parameter": (request(port, good + "&lang=en"), {}),
        "slow": (request(port, good), {"drip": True}),
        "other-peer": (request(port, good), {"source": "127.0.0.2"}),
    }
    return table[variant]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--control-port", type=int, default=0)
    parser.add_argument("--email", default="ada@example.test")
    parser.add_argument("--before", default="")
    parser.add_argument("--finish", default="code", choices=["code", "cancelled", "none"])
    parser.add_argument("--log")
    parser.add_argument("--pause", type=float, default=0.0, help="seconds the user spends on the site first")
    parser.add_argument("address")
    args = parser.parse_args()

    address = urllib.parse.urlsplit(args.address)
    if address.scheme == "http" and address.hostname == "127.0.0.1" and address.path == "/nexory/start":
        # The application's own start address: it sends the browser on to the site.
        address = urllib.parse.urlsplit(connect_address(address.port))
    if address.scheme != "https" or address.path != "/nexory/connect":
        return 2
    query = dict(urllib.parse.parse_qsl(address.query))
    port, state, challenge = int(query["port"]), query["state"], query["code_challenge"]
    time.sleep(args.pause)
    code = mint_code(args.control_port, args.email, challenge) if args.control_port else "0" * 64

    lines = []
    for variant in [v for v in args.before.split(",") if v]:
        head, options = crafted(variant, port, state, code)
        lines.append("%s %s" % (variant, send(port, head, **options)))
    if args.finish == "code":
        lines.append("code %s" % send(port, request(port, "state=%s&code=%s" % (state, code))))
    elif args.finish == "cancelled":
        lines.append("cancelled %s" % send(port, request(port, "error=cancelled&state=%s" % state)))
    if args.log:
        with open(args.log, "a", encoding="utf-8") as f:
            f.write("".join(line + "\n" for line in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
