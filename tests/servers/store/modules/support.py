"""The support inbox: threads, one thread, replies and new requests, all
with a support token."""
import re
import uuid

from .common import error, json_body, needs_token, ok

THREADS = "/api/v2/nexory/support/threads"
THREAD_ID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")


def threads(request, state):
    refused = needs_token(request, state, "support")
    if refused:
        return refused
    rest = request.path[len(THREADS):]
    if rest == "" and request.method == "GET":
        return ok({"threads": []})
    parts = rest.strip("/").split("/")
    if not THREAD_ID.match(parts[0]):
        return error(404, "THREAD_NOT_FOUND")
    if len(parts) == 1 and request.method == "GET":
        return ok({"id": parts[0], "messages": []})
    if len(parts) == 2 and parts[1] == "replies" and request.method == "POST":
        if json_body(request) is None:
            return error(400, "BODY_INVALID")
        return ok({"id": str(uuid.uuid4())})
    return error(404, "NOT_FOUND")


def new_request(request, state):
    refused = needs_token(request, state, "support")
    if refused:
        return refused
    content_type = request.header("Content-Type") or ""
    if not (content_type.startswith("application/json") or content_type.startswith("multipart/form-data")):
        return error(415, "CONTENT_TYPE")
    return ok({"id": str(uuid.uuid4())})


ROUTES = [
    ("GET", THREADS, threads),
    ("GET", THREADS + "/", threads),
    ("POST", THREADS + "/", threads),
    ("POST", "/api/v2/nexory/support/requests", new_request),
]
