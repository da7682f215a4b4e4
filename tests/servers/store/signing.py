"""RS256 compact tokens signed with the openssl command line (the standard
library has no RSA), for account statements and similar signed answers."""
import base64
import json
import subprocess


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


def sign_rs256(private_key_pem_path, header, payload):
    """header and payload are dicts; returns header.payload.signature."""
    signing_input = (b64url(json.dumps(header, separators=(",", ":")).encode("utf-8")) + "." +
                     b64url(json.dumps(payload, separators=(",", ":")).encode("utf-8")))
    signature = subprocess.run(["openssl", "dgst", "-sha256", "-sign", private_key_pem_path],
                               input=signing_input.encode("ascii"), capture_output=True, check=True).stdout
    return signing_input + "." + b64url(signature)
