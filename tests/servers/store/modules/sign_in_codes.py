"""One-time sign-in codes that the store hands out for the desktop
application's PKCE sign-ins: the e-mail code exchange on the account
endpoint ("action=email_code_request" then "action=email_code_verify"), and
the codes the store site gives the browser after its connect page (minted
through the control interface by the browser stand-in). Each code is bound
to the S256 challenge of a verifier the store never sees; the agent's later
sign-in with the code must bring that verifier."""
import base64
import hashlib
import re
import secrets

CHALLENGE = re.compile(r"^[A-Za-z0-9_-]{43}$")
DIGITS = re.compile(r"^[0-9]{6}$")


def challenge_of(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).decode("ascii").rstrip("=")


def text(status, body):
    return {"status": status, "headers": {"Content-Type": "text/plain"}, "body": body}


def email_code(form, state):
    """The two steps of the e-mail code; the answer words are the store's."""
    action = form.get("action")
    challenge = form.get("code_challenge", "")
    if not CHALLENGE.match(challenge):
        return text(400, "FORM_INVALID")
    if action == "email_code_request":
        email = form.get("email", "")
        if email.count("@") != 1 or email.startswith("@") or email.endswith("@") or form.get("lang") not in ("fr", "en"):
            return text(400, "EMAIL_INVALID")
        # Sent whether or not an account exists: the answer tells nobody.
        state.send_email_code(email, challenge, "%06d" % secrets.randbelow(1000000))
        return text(200, "CODE_SENT")
    digits = form.get("email_code", "")
    sent = state.email_code_for(challenge)
    if sent is None or not DIGITS.match(digits) or not secrets.compare_digest(digits, sent["digits"]):
        return text(401, "CODE_INVALID")
    state.forget_email_code(challenge)
    if state.account_by_email(sent["email"]) is None:
        return text(401, "CODE_INVALID")
    code = secrets.token_hex(32)
    state.add_code(code, None, sent["email"], challenge)
    return text(200, code)


def site_code(state, email, challenge):
    """What the store site does once the user signed in on its connect page."""
    code = secrets.token_hex(32)
    state.add_code(code, None, email, challenge)
    return code


def verifier_matches(grant, verifier):
    if grant.get("verifier") is not None:
        return grant["verifier"] == verifier
    return bool(verifier) and secrets.compare_digest(challenge_of(verifier), grant.get("challenge") or "")
