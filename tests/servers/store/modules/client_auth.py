"""The client authentication of token and installation requests: four
headers and an HMAC-SHA-256 over the canonical text of the request."""
import hashlib
import hmac
import re

from .common import error, json_body

KEY_ID = "izhaqn-nspxmmqavp-soqk0"
TIME_WINDOW = 300
NONCE = re.compile(r"^[0-9a-f]{48}$")


def canonical_text(url, time_text, nonce, token, body):
    lines = ["TORVA-NEXORY-HMAC-1", KEY_ID, "POST", url, "application/json", time_text, nonce,
             hashlib.sha256(token.encode("utf-8")).hexdigest(), hashlib.sha256(body).hexdigest()]
    return "".join(line + "\n" for line in lines).encode("utf-8")


def refused(request, state):
    """An error answer when the client authentication fails, else None."""
    key_id = request.header("X-TORVA-Client-Key-Id")
    time_text = request.header("X-TORVA-Client-Time")
    nonce = request.header("X-TORVA-Client-Nonce")
    mac = request.header("X-TORVA-Client-MAC")
    if None in (key_id, time_text, nonce, mac):
        return error(403, "CLIENT_AUTH_MISSING")
    if key_id != KEY_ID or state.client_key is None:
        return error(403, "CLIENT_AUTH_KEY")
    if not time_text.isdigit() or abs(int(time_text) - state.now()) > TIME_WINDOW:
        return error(403, "CLIENT_AUTH_TIME")
    if not NONCE.match(nonce):
        return error(403, "CLIENT_AUTH_NONCE")
    url = "https://" + (request.header("Host") or "") + request.full_path
    expected = hmac.new(state.client_key, canonical_text(url, time_text, nonce, request.bearer() or "", request.body),
                        hashlib.sha256).hexdigest()
    if not hmac.compare_digest(expected, mac):
        return error(403, "CLIENT_AUTH_MAC")
    if not state.note_nonce(nonce):
        return error(403, "CLIENT_AUTH_NONCE_REUSED")
    return None


def machine_call(request, state):
    """A signed-in account's authenticated call about its machine: (refusal,
    account, body), refusal being the error answer when the client
    authentication fails, the account is unknown or revoked, or the JSON body
    names no machine (and None otherwise)."""
    refusal = refused(request, state)
    if refusal:
        return refusal, None, None
    account = state.account_by_token(request.bearer() or "")
    if account is None or account.get("revoked"):
        return error(401, "ACCOUNT_REFUSED"), None, None
    body = json_body(request)
    if body is None or not isinstance(body.get("machineId"), str) or not body["machineId"]:
        return error(400, "BODY_INVALID"), None, None
    return None, account, body
