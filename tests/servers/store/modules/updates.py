"""The download server's update feed and packages.

A release is published through the control port: the double makes a newer
copy of each program it is given with tools/nexory-version-patch (signed
again by the test maker signer), packs it with tools/nexory-package under the
package signer's key, and serves a Sparkle appcast that offers the
application's package and the agent's and the updater's beside it, signed
with the feed signer's key by its trailing comment.

Control (JSON bodies):
  POST /updates/release {"version": "1.0.65", "programs": {"app": path,
      "agent": path, "updater": path}, "identity": {"team", "bundle",
      "policy", "namespace", "profile"}, "installer_page": "https://..."}
      -> {"feed": path, "packages": {kind: {"path", "length", "sha256"}}}
  POST /updates/fault {"target": "feed" | "app" | "agent" | "updater",
      "kind": "bad-signature" | "rolled-back" (with "version") |
      "redirects" (with "count") | "short" | "long" | "stall" | "tamper" | "none"}
  GET  /updates  what is published and how often each path was served
"""
import base64
import hashlib
import os
import shutil
import subprocess
import tempfile
import threading
import time

from .common import error
from server_support import at_exit

SPARKLE = "http://www.andymatuschak.org/xml-namespaces/sparkle"
ENTRIES = {"app": ("TorvaNexory.exe", "update", "TorvaNexory"),
           "agent": ("TorvaNexoryAgent.exe", "agent", "TorvaNexoryAgent"),
           "updater": ("TorvaNexoryUpdater.exe", "updater", "TorvaNexoryUpdater")}
SETTINGS = {}  # "feed_key", "package_key", "tools", "pki": set by store_double.py


class Published:
    def __init__(self):
        self.lock = threading.Lock()
        self.feed_path = None
        self.document = None      # the appcast as published, unsigned
        self.release = None       # the control command of the release
        self.packages = {}        # kind -> {"path", "bytes", "length", "sha256", "signature"}
        self.faults = {}          # target -> fault command
        self.served = {}          # path -> count
        self._folder = None

    @property
    def folder(self):
        # Made on the first release only, and removed when the double ends:
        # each release holds copies of whole programs.
        if self._folder is None:
            self._folder = tempfile.mkdtemp(prefix="nexory-updates-")
            at_exit(lambda: shutil.rmtree(self._folder, ignore_errors=True))
        return self._folder


def published(state):
    with state.lock:
        return state.modules.setdefault("updates", Published())


def run_tool(name, arguments):
    tool = os.path.join(SETTINGS["tools"], name)
    result = subprocess.run([tool] + arguments, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (name, result.stderr.strip()))


def make_package(folder, kind, program, version):
    entry, stem, base = ENTRIES[kind]
    newer = os.path.join(folder, "%s-%s" % (base, version))
    pki = SETTINGS["pki"]
    run_tool("nexory-version-patch", ["--in", program, "--out", newer, "--version", version,
                                      "--key", os.path.join(pki, "maker-signer.key.pem"),
                                      "--chain", os.path.join(pki, "maker-signer.chain.pem")])
    arguments = ["--program", newer, "--name", entry, "--key", SETTINGS["package_key"], "--out", folder,
                 "--stem", stem]
    if kind == "app":
        arguments += ["--version", version]
    run_tool("nexory-package", arguments)
    with open(os.path.join(folder, stem + ".zip"), "rb") as f:
        archive = f.read()
    with open(os.path.join(folder, stem + ".sig"), "rb") as f:
        signature = f.read().decode("ascii").strip()
    with open(newer, "rb") as f:
        program_bytes = f.read()
    return {"path": "/packages/%s-%s.zip" % (base, version), "bytes": archive, "length": len(archive),
            "sha256": hashlib.sha256(program_bytes).hexdigest(), "signature": signature}


def sign(document):
    """The base64 Ed25519 signature of the document by the feed signer."""
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(document)
        name = f.name
    try:
        raw = subprocess.run(["openssl", "pkeyutl", "-sign", "-inkey", SETTINGS["feed_key"], "-rawin", "-in", name],
                             capture_output=True, check=True).stdout
    finally:
        os.unlink(name)
    return base64.b64encode(raw).decode("ascii")


def appcast(release, packages, announced, host):
    identity = release["identity"]
    item = ["<item>",
            "<title>Harbelle Nexory %s</title>" % announced,
            "<harbelle:teamIdentifier>%s</harbelle:teamIdentifier>" % identity["team"],
            "<harbelle:bundleIdentifier>%s</harbelle:bundleIdentifier>" % identity["bundle"],
            "<harbelle:updatePolicy>%s</harbelle:updatePolicy>" % identity["policy"],
            "<sparkle:version>%s</sparkle:version>" % announced]
    if release.get("installer_page"):
        item.append("<harbelle:installerPage>%s</harbelle:installerPage>" % release["installer_page"])
    app = packages["app"]
    item.append('<enclosure url="https://%s%s" length="%d" type="application/octet-stream" '
                'sparkle:installationType="application" sparkle:edSignature="%s"/>'
                % (host, app["path"], app["length"], app["signature"]))
    for kind, tag in (("agent", "harbelle:agent"), ("updater", "harbelle:updater")):
        if kind in packages:
            p = packages[kind]
            item.append('<%s url="https://%s%s" length="%d" sha256="%s" sparkle:edSignature="%s"/>'
                        % (tag, host, p["path"], p["length"], p["sha256"], p["signature"]))
    item.append("</item>")
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<rss version="2.0" xmlns:sparkle="%s" xmlns:harbelle="%s">\n<channel>\n'
            "<title>Harbelle Nexory</title>\n%s\n</channel>\n</rss>\n"
            % (SPARKLE, identity["namespace"], "\n".join(item))).encode("utf-8")


def release(state, method, command):
    pub = published(state)
    if method == "GET":
        with pub.lock:
            return {"feed": pub.feed_path, "served": dict(pub.served),
                    "packages": {k: {"path": p["path"], "length": p["length"], "sha256": p["sha256"]}
                                 for k, p in pub.packages.items()}}
    version = command["version"]
    folder = tempfile.mkdtemp(dir=pub.folder)
    packages = {kind: make_package(folder, kind, path, version) for kind, path in command["programs"].items()}
    identity = command["identity"]
    with pub.lock:
        pub.release = command
        pub.packages = packages
        pub.faults = {}
        pub.feed_path = "/updates/%s/%s/%s/windows/appcast.xml" % (identity["profile"], identity["team"],
                                                                    identity["bundle"])
    return {"feed": pub.feed_path,
            "packages": {k: {"path": p["path"], "length": p["length"], "sha256": p["sha256"],
                             "signature": p["signature"]}
                         for k, p in packages.items()}}


def fault(state, method, command):
    pub = published(state)
    with pub.lock:
        if command.get("kind", "none") == "none":
            pub.faults.pop(command.get("target"), None)
        else:
            pub.faults[command["target"]] = dict(command)
    return {}


def signed_feed(pub, host):
    fault_ = pub.faults.get("feed", {})
    announced = fault_.get("version") if fault_.get("kind") == "rolled-back" else pub.release["version"]
    document = appcast(pub.release, pub.packages, announced, host)
    signature = sign(document)
    if fault_.get("kind") == "bad-signature":
        document = document.replace(b"<title>Harbelle Nexory</title>", b"<title>Harbelle Nexorz</title>")
    return document + ("<!-- sparkle-signatures:\nedSignature: %s\nlength: %d\n-->\n"
                       % (signature, len(document))).encode("ascii")


def count(pub, path):
    with pub.lock:
        pub.served[path] = pub.served.get(path, 0) + 1


def host_of(request):
    return (request.header("Host") or "").split(":")[0]


def feed(request, state):
    pub = published(state)
    if pub.release is None or request.path != pub.feed_path:
        return error(404, "NOT_FOUND")
    count(pub, request.path)
    return {"status": 200, "headers": {"Content-Type": "application/xml"},
            "body_hex": signed_feed(pub, host_of(request)).hex()}


def package(request, state):
    pub = published(state)
    with pub.lock:
        found = [(kind, p) for kind, p in pub.packages.items() if p["path"] == request.path]
        fault_ = pub.faults.get(found[0][0], {}) if found else {}
    if not found:
        return error(404, "NOT_FOUND")
    kind, p = found[0]
    body = p["bytes"]
    count(pub, request.path)
    what = fault_.get("kind")
    if what == "redirects":
        hop = int(request.full_path.split("hop=")[1]) if "hop=" in request.full_path else 0
        if hop < int(fault_.get("count", 1)):
            return {"status": 302, "headers": {"Location": "%s?hop=%d" % (request.path, hop + 1)}, "body": ""}
    if what == "short":
        body = body[:-1]
    elif what == "long":
        body = body + b"\0"
    elif what == "tamper":
        middle = len(body) // 2
        body = body[:middle] + bytes([body[middle] ^ 0x01]) + body[middle + 1:]
    elif what == "stall":
        # Half the body, then nothing for longer than any receive time-out of a test.
        return {"status": 200, "content_length": len(body), "body_hex": body[:len(body) // 2].hex(),
                "stall_ms": 60000}
    return {"status": 200, "headers": {"Content-Type": "application/zip"}, "body_hex": body.hex()}


ROUTES = [("GET", "/updates/", feed), ("GET", "/packages/", package)]
CONTROLS = {"/updates/release": release, "/updates/fault": fault, "/updates": release}
