"""The installation link: ties an installation identifier to the account,
with the client authentication."""
import re

from . import client_auth
from .common import error

INSTALLATION_ID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def link(request, state):
    refusal, account, body = client_auth.machine_call(request, state)
    if refusal:
        return refusal
    installation = body.get("installationId")
    if not isinstance(installation, str) or not INSTALLATION_ID.match(installation):
        return error(400, "INSTALLATION_ID_INVALID")
    if not state.link_installation(installation, account["email"]):
        return error(409, "INSTALLATION_LINKED_ELSEWHERE")
    return {"status": 204, "no_body": True}


ROUTES = [("POST", "/api/v2/nexory/installation", link)]
