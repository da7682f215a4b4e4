"""Short-lived support and usage tokens for a signed-in account, with the
client authentication."""
import secrets

from . import client_auth
from .common import ok

LIFETIME = 600


def token_route(kind):
    def handler(request, state):
        refusal, _, _ = client_auth.machine_call(request, state)
        if refusal:
            return refusal
        token = secrets.token_urlsafe(32)
        state.accept_token(kind, token)
        return ok({"token": token, "scope": kind, "expiresAt": int(state.now()) + LIFETIME})
    return handler


ROUTES = [
    ("POST", "/api/v2/nexory/support/token", token_route("support")),
    ("POST", "/api/v2/nexory/usage/token", token_route("usage")),
]
