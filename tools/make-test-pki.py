#!/usr/bin/env python3
"""Makes the local test build's code-signing certificates with the openssl
command line.

Usage: make-test-pki.py OUT_FOLDER ORGANISATION COUNTRY IDENTITY_USAGE

Writes into OUT_FOLDER, for every certificate NAME, NAME.key.pem (private key),
NAME.cert.pem and, for signers, NAME.chain.pem (the signer first, its issuers
after it, the top last), plus digests.cmake with the SHA-256 of the DER of each
root. The private keys stay in the build folder: nothing here is committed or
installed.

Roots and signers:
  maker-root          pinned row 1; issues maker-ca (an intermediate)
  maker-signer        under maker-ca: maker O and C, code signing + identity usage
  maker-no-usage      under maker-ca: maker O and C, code signing only
  maker-two-orgs      under maker-ca: two O attributes (the maker's last), usage
  maker-no-org        under maker-ca: no O attribute, usage
  maker-mail-only     under maker-ca: maker O and C, but usage e-mail protection only
  maker-root-2        pinned row 2 (no identity usage)
  maker-signer-2      under maker-root-2: maker O and C, code signing only
  foreign-root        not pinned
  foreign-signer      under foreign-root: maker O and C and usage all the same
  untrusted-root      never placed in a trusted-roots store
  untrusted-signer    under untrusted-root: maker O, C and usage
  self-signed         a self-signed signer with maker O, C and usage
"""
import hashlib
import os
import subprocess
import sys
import tempfile

DAYS = "3650"


def run(*args):
    done = subprocess.run(["openssl", *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"make-test-pki: openssl {args[0]} failed: {done.stderr.strip()}")


def subject(parts):
    # openssl -subj form; values here never hold "/" or "+".
    return "".join(f"/{key}={value}" for key, value in parts)


class Pki:
    def __init__(self, out, organisation, country, usage):
        self.out = out
        self.organisation = organisation
        self.country = country
        self.usage = usage
        self.issuer_of = {}

    def path(self, name, kind):
        return os.path.join(self.out, f"{name}.{kind}.pem")

    def key(self, name):
        run("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", self.path(name, "key"))
        os.chmod(self.path(name, "key"), 0o600)

    def extensions(self, lines):
        handle, ext = tempfile.mkstemp(suffix=".ext", dir=self.out)
        with os.fdopen(handle, "w") as f:
            # One file serves both as req's configuration and as x509's extension file.
            f.write("[req]\ndistinguished_name = dn\n[dn]\n[ext]\n" + "\n".join(lines) + "\n")
        return ext

    def ca_lines(self):
        return ["basicConstraints = critical, CA:TRUE", "keyUsage = critical, keyCertSign, cRLSign",
                "subjectKeyIdentifier = hash"]

    def signer_lines(self, with_usage, base="codeSigning"):
        usages = base + (f", {self.usage}" if with_usage else "")
        return ["basicConstraints = critical, CA:FALSE", "keyUsage = critical, digitalSignature",
                f"extendedKeyUsage = {usages}", "subjectKeyIdentifier = hash"]

    def self_signed(self, name, parts, lines):
        self.key(name)
        ext = self.extensions(lines)
        try:
            run("req", "-new", "-x509", "-key", self.path(name, "key"), "-subj", subject(parts), "-days", DAYS,
                "-sha256", "-config", ext, "-extensions", "ext", "-out", self.path(name, "cert"))
        finally:
            os.remove(ext)
        self.issuer_of[name] = None

    def issued(self, name, issuer, parts, lines):
        self.key(name)
        csr = os.path.join(self.out, f"{name}.csr")
        ext = self.extensions(lines + ["authorityKeyIdentifier = keyid"])
        try:
            run("req", "-new", "-key", self.path(name, "key"), "-subj", subject(parts), "-config", ext, "-out", csr)
            run("x509", "-req", "-in", csr, "-CA", self.path(issuer, "cert"), "-CAkey", self.path(issuer, "key"),
                "-set_serial", str(int.from_bytes(os.urandom(8), "big")), "-days", DAYS, "-sha256",
                "-extfile", ext, "-extensions", "ext", "-out", self.path(name, "cert"))
        finally:
            os.remove(ext)
            os.remove(csr)
        self.issuer_of[name] = issuer

    def write_chain(self, name):
        chain = []
        current = name
        while current is not None:
            with open(self.path(current, "cert")) as f:
                chain.append(f.read())
            current = self.issuer_of[current]
        with open(self.path(name, "chain"), "w") as f:
            f.write("".join(chain))

    def der_sha256(self, name):
        der = subprocess.run(["openssl", "x509", "-in", self.path(name, "cert"), "-outform", "DER"], check=True,
                             stdout=subprocess.PIPE).stdout
        return hashlib.sha256(der).hexdigest()


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    out, organisation, country, usage = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    pki = Pki(out, organisation, country, usage)
    maker = [("C", country), ("O", organisation)]

    pki.self_signed("maker-root", maker + [("CN", "Test Maker Root")], pki.ca_lines())
    pki.issued("maker-ca", "maker-root", maker + [("CN", "Test Maker Code Signing CA")], pki.ca_lines())
    pki.issued("maker-signer", "maker-ca", maker + [("CN", "Test Maker")], pki.signer_lines(True))
    pki.issued("maker-no-usage", "maker-ca", maker + [("CN", "Test Maker Without Usage")], pki.signer_lines(False))
    pki.issued("maker-two-orgs", "maker-ca", [("C", country), ("O", "Second Org"), ("O", organisation),
                                               ("CN", "Test Maker Two Organisations")], pki.signer_lines(True))
    pki.issued("maker-no-org", "maker-ca", [("C", country), ("CN", "Test Maker Without Organisation")],
               pki.signer_lines(True))
    pki.issued("maker-mail-only", "maker-ca", maker + [("CN", "Test Maker Mail Only")],
               pki.signer_lines(False, "emailProtection"))
    pki.self_signed("maker-root-2", maker + [("CN", "Test Maker Root 2")], pki.ca_lines())
    pki.issued("maker-signer-2", "maker-root-2", maker + [("CN", "Test Maker 2")], pki.signer_lines(False))
    pki.self_signed("foreign-root", [("C", "US"), ("O", "Foreign Root Co"), ("CN", "Foreign Root")], pki.ca_lines())
    pki.issued("foreign-signer", "foreign-root", maker + [("CN", "Test Maker Under Foreign Root")],
               pki.signer_lines(True))
    pki.self_signed("untrusted-root", maker + [("CN", "Untrusted Root")], pki.ca_lines())
    pki.issued("untrusted-signer", "untrusted-root", maker + [("CN", "Test Maker Untrusted")], pki.signer_lines(True))
    pki.self_signed("self-signed", maker + [("CN", "Test Maker Self Signed")], pki.signer_lines(True))

    for signer in ("maker-signer", "maker-no-usage", "maker-mail-only", "maker-two-orgs", "maker-no-org", "maker-signer-2",
                   "foreign-signer", "untrusted-signer", "self-signed"):
        pki.write_chain(signer)

    lines = [f'set(NEXORY_TEST_PKI_{name.upper().replace("-", "_")}_SHA256 "{pki.der_sha256(name)}")'
             for name in ("maker-root", "maker-root-2", "foreign-root", "untrusted-root", "self-signed")]
    temp = os.path.join(out, "digests.cmake.new")
    with open(temp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(temp, os.path.join(out, "digests.cmake"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
