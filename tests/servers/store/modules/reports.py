"""What the application sends on its own: usage consent and day batches,
incidents, update reports, and the health probe."""
from .common import error, json_body, needs_token, ok


def usage_consent(request, state):
    refused = needs_token(request, state, "usage")
    if refused:
        return refused
    if json_body(request) is None:
        return error(400, "BODY_INVALID")
    return ok({"recorded": True})


def usage_days(request, state):
    # The anonymous circuit sends no token; the account circuit a usage token.
    if request.header("Authorization") is not None:
        refused = needs_token(request, state, "usage")
        if refused:
            return refused
    body = json_body(request)
    if body is None:
        return error(400, "BODY_INVALID")
    days = body.get("days") if isinstance(body.get("days"), list) else []
    return ok({"accepted": [d.get("day") for d in days if isinstance(d, dict) and "day" in d], "refused": []})


def anonymous_report(request, state):
    if request.header("Authorization") is not None:
        return error(400, "TOKEN_NOT_EXPECTED")
    if json_body(request) is None:
        return error(400, "BODY_INVALID")
    return ok({"received": True})


def health(request, state):
    return ok({"status": "ok"})


ROUTES = [
    ("POST", "/api/v2/nexory/usage/consent", usage_consent),
    ("POST", "/api/v2/nexory/usage/days", usage_days),
    ("POST", "/api/v2/nexory/incidents", anonymous_report),
    ("POST", "/api/v1/nexory/update-report", anonymous_report),
    ("GET", "/api/v1/nexory/health", health),
]
