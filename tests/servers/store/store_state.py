"""What the store double remembers: canned answers, requests, clock skew,
accepted tokens, and the sample catalogue."""
import json
import threading
import time


class State:
    def __init__(self, statement_key=None, catalogue_path=None):
        self.lock = threading.Lock()
        self.statement_key = statement_key
        self.catalogue_path = catalogue_path
        self.reset()

    def reset(self):
        with self.lock:
            self.canned = {}
            self.requests = []
            self.clock_offset = 0.0
            self.tokens = {}

    def queue(self, path, answers):
        with self.lock:
            self.canned.setdefault(path, []).extend(answers)

    def next_canned(self, path):
        with self.lock:
            answers = self.canned.get(path)
            return answers.pop(0) if answers else None

    def record(self, request):
        with self.lock:
            self.requests.append({"time": time.time(), "method": request.method, "path": request.full_path,
                                  "headers": request.headers, "body_hex": request.body.hex()})

    def set_tokens(self, kinds):
        with self.lock:
            for kind, tokens in kinds.items():
                self.tokens[kind] = list(tokens) if tokens is not None else None

    def token_accepted(self, kind, token):
        """A kind without a token list accepts any well-formed bearer token."""
        if not token:
            return False
        with self.lock:
            allowed = self.tokens.get(kind)
        return allowed is None or token in allowed

    def now(self):
        return time.time() + self.clock_offset

    def catalogue(self):
        with open(self.catalogue_path, encoding="utf-8") as f:
            return json.load(f)

    def requests_json(self):
        with self.lock:
            return list(self.requests)

    def requests_text(self):
        """One block per request: "REQUEST <method> <path> <body hex>", then
        "H <name>: <value>" per header, then "END"."""
        lines = []
        with self.lock:
            for r in self.requests:
                lines.append("REQUEST %s %s %s" % (r["method"], r["path"], r["body_hex"] or "-"))
                for name, value in r["headers"].items():
                    lines.append("H %s: %s" % (name, value))
                lines.append("END")
        return "".join(line + "\n" for line in lines)
