"""The account endpoint: sign-in with a password or a one-time code (with
its PKCE verifier), and refresh with the statement's token. Answers are
account statements: compact JWS (RS256) signed with the statement key."""
import hashlib
from urllib.parse import parse_qsl

from .common import error
from . import sign_in_codes

ACCOUNT = "/api/nexory/account"
ISSUER = "torva"
AUDIENCE = "TORVA-Nexory-Account"
STATEMENT_TYPE = "TORVA-ACCOUNT+JWT"


def statement_for(state, account, machine, key="statement", claims=None, omit=(), issued_at=None):
    """A signed statement for an account (a dict as registered)."""
    now = int(state.now() if issued_at is None else issued_at)
    payload = {"iss": ISSUER, "aud": AUDIENCE, "sub": account.get("sub", "acct-1"), "status": "VALID",
               "token": account["token"], "machineId": machine, "email": account["email"],
               "name": account.get("name", "Test Person"), "iat": now,
               "exp": now + int(account.get("lifetime", 86400))}
    payload.update(claims or {})
    for name in omit:
        payload.pop(name, None)
    return state.sign({"alg": "RS256", "typ": STATEMENT_TYPE}, payload, key)


def form_of(request):
    content_type = (request.header("Content-Type") or "").split(";")[0].strip()
    if content_type != "application/x-www-form-urlencoded":
        return None
    try:
        return dict(parse_qsl(request.body.decode("utf-8"), keep_blank_values=True, strict_parsing=True))
    except (UnicodeDecodeError, ValueError):
        return None


def statement_answer(state, account, machine, claims=None):
    return {"status": 200, "headers": {"Content-Type": "application/jwt"},
            "body": statement_for(state, account, machine, claims=claims)}


def account(request, state):
    form = form_of(request)
    if form is None:
        return error(400, "FORM_INVALID")
    if form.get("action") in ("email_code_request", "email_code_verify"):
        return sign_in_codes.email_code(form, state)
    machine = form.get("machine", "")
    if not machine:
        return error(400, "MACHINE_MISSING")
    if "pw" in form:
        found = state.account_by_email(form.get("email", ""))
        if found is None or found.get("revoked") or found.get("password") != form["pw"]:
            return error(401, "BAD_CREDENTIALS")
        return statement_answer(state, found, machine)
    if "code" in form:
        grant = state.take_code(form["code"])
        if grant is None or not sign_in_codes.verifier_matches(grant, form.get("code_verifier", "")):
            return error(401, "CODE_REFUSED")
        found = state.account_by_email(grant["email"])
        if found is None:
            return error(401, "CODE_REFUSED")
        code_hash = hashlib.sha256(form["code"].encode("ascii")).hexdigest()
        return statement_answer(state, found, machine, {"nexory_code_hash": code_hash})
    if "token" in form:
        found = state.account_by_token(form["token"])
        if found is None or found.get("revoked"):
            return error(401, "SESSION_ENDED")
        return statement_answer(state, found, machine)
    return error(400, "FORM_INVALID")


ROUTES = [("POST", ACCOUNT, account)]
