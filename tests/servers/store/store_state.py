"""What the store double remembers: canned answers, requests, clock skew,
accepted tokens, and the sample catalogue with the products added to it."""
import json
import threading
import time

import signing


class State:
    def __init__(self, statement_key=None, catalogue_path=None, legacy_key=None, client_key=None):
        self.lock = threading.Lock()
        self.statement_key = statement_key
        self.legacy_key = legacy_key
        self.client_key = client_key
        self.catalogue_path = catalogue_path
        self.reset()

    def reset(self):
        with self.lock:
            self.canned = {}
            self.requests = []
            self.clock_offset = 0.0
            self.tokens = {}
            self.catalogue_document = None
            self.added_products = []
            self.accounts = []
            self.codes = {}
            self.email_codes = {}
            self.sent_email_codes = []
            self.nonces = set()
            self.links = {}
            self.modules = {}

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

    def accept_token(self, kind, token):
        """A token handed out: the modules of that kind accept it from now on."""
        with self.lock:
            if self.tokens.get(kind) is not None:
                self.tokens[kind].append(token)

    def add_account(self, account):
        with self.lock:
            self.accounts = [a for a in self.accounts if a["email"].lower() != account["email"].lower()]
            self.accounts.append(dict(account))

    def account_by_email(self, email):
        with self.lock:
            for a in self.accounts:
                if a["email"].lower() == email.strip().lower():
                    return dict(a)
        return None

    def account_by_token(self, token):
        with self.lock:
            for a in self.accounts:
                if token and a["token"] == token:
                    return dict(a)
        return None

    def add_code(self, code, verifier, email, challenge=None):
        """A code bound to its verifier, or only to the verifier's challenge."""
        with self.lock:
            self.codes[code] = {"verifier": verifier, "email": email, "challenge": challenge}

    def send_email_code(self, email, challenge, digits):
        with self.lock:
            self.email_codes[challenge] = {"email": email, "digits": digits}
            self.sent_email_codes.append({"email": email, "digits": digits})

    def email_code_for(self, challenge):
        with self.lock:
            found = self.email_codes.get(challenge)
            return dict(found) if found else None

    def forget_email_code(self, challenge):
        with self.lock:
            self.email_codes.pop(challenge, None)

    def email_codes_sent(self):
        """Every e-mail code "mailed", oldest first."""
        with self.lock:
            return list(self.sent_email_codes)

    def take_code(self, code):
        """A one-time code is used up by its first sign-in."""
        with self.lock:
            return self.codes.pop(code, None)

    def note_nonce(self, nonce):
        """False when the nonce was seen before."""
        with self.lock:
            if nonce in self.nonces:
                return False
            self.nonces.add(nonce)
            return True

    def link_installation(self, installation, email):
        """False when the installation is linked to another account."""
        with self.lock:
            owner = self.links.setdefault(installation, email)
            return owner == email

    def sign(self, header, payload, key="statement"):
        path = self.legacy_key if key == "legacy" else self.statement_key
        if not path:
            raise ValueError("no %s key given to the double" % key)
        return signing.sign_rs256(path, header, payload)

    def now(self):
        return time.time() + self.clock_offset

    def set_catalogue(self, document):
        with self.lock:
            self.catalogue_document = document

    def add_products(self, products):
        """Products the sample catalogue serves after its own."""
        with self.lock:
            self.added_products.extend(json.loads(json.dumps(products)))

    def catalogue(self):
        """The document set through the control interface, else the sample."""
        with self.lock:
            if self.catalogue_document is not None:
                return self.catalogue_document
        with open(self.catalogue_path, encoding="utf-8") as f:
            document = json.load(f)
        with self.lock:
            document.setdefault("products", []).extend(json.loads(json.dumps(self.added_products)))
        # The sample's artifacts carry the digests of the archives served.
        from modules import downloads
        digests = downloads.sample_digests(self)
        for listed in ("products", "beta"):
            for product in document.get(listed, []):
                for artifact in (product.get("installation") or {}).get("artifacts", []):
                    token = artifact.get("path", "").rsplit("/", 1)[-1]
                    if token in digests:
                        artifact["sha256"] = digests[token]
        return document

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
