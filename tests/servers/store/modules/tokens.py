"""Short-lived support and usage tokens for a signed-in account, with the
client authentication."""
import secrets

from . import client_auth
from .common import error, json_body, ok

LIFETIME = 600


def token_route(kind):
    def handler(request, state):
        refused = client_auth.refused(request, state)
        if refused:
            return refused
        account = state.account_by_token(request.bearer() or "")
        if account is None or account.get("revoked"):
            return error(401, "ACCOUNT_REFUSED")
        body = json_body(request)
        if body is None or not isinstance(body.get("machineId"), str) or not body["machineId"]:
            return error(400, "BODY_INVALID")
        token = secrets.token_urlsafe(32)
        state.accept_token(kind, token)
        return ok({"token": token, "scope": kind, "expiresAt": int(state.now()) + LIFETIME})
    return handler


ROUTES = [
    ("POST", "/api/v2/nexory/support/token", token_route("support")),
    ("POST", "/api/v2/nexory/usage/token", token_route("usage")),
]
