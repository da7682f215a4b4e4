"""What the application sends on its own besides usage statistics
(modules/usage.py): incidents, update reports, and the health probe."""
from .common import error, json_body, ok


def anonymous_report(request, state):
    if request.header("Authorization") is not None:
        return error(400, "TOKEN_NOT_EXPECTED")
    if json_body(request) is None:
        return error(400, "BODY_INVALID")
    return ok({"received": True})


def health(request, state):
    return ok({"status": "ok"})


ROUTES = [
    ("POST", "/api/v2/nexory/incidents", anonymous_report),
    ("POST", "/api/v1/nexory/update-report", anonymous_report),
    ("GET", "/api/v1/nexory/health", health),
]
