"""The installation link: ties an installation identifier to the account,
with the client authentication."""
import re

from . import client_auth
from .common import error, json_body

INSTALLATION_ID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def link(request, state):
    refused = client_auth.refused(request, state)
    if refused:
        return refused
    account = state.account_by_token(request.bearer() or "")
    if account is None or account.get("revoked"):
        return error(401, "ACCOUNT_REFUSED")
    body = json_body(request)
    if body is None or not isinstance(body.get("machineId"), str) or not body["machineId"]:
        return error(400, "BODY_INVALID")
    installation = body.get("installationId")
    if not isinstance(installation, str) or not INSTALLATION_ID.match(installation):
        return error(400, "INSTALLATION_ID_INVALID")
    if not state.link_installation(installation, account["email"]):
        return error(409, "INSTALLATION_LINKED_ELSEWHERE")
    return {"status": 204, "no_body": True}


ROUTES = [("POST", "/api/v2/nexory/installation", link)]
