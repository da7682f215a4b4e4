"""Checks shared by the endpoint modules."""


def error(status, code):
    return {"status": status, "json": {"code": code}}


def ok(value):
    return {"status": 200, "json": value}


def json_body(request):
    """The request's JSON object, or None when it is not one sent as JSON."""
    content_type = (request.header("Content-Type") or "").split(";")[0].strip()
    if content_type != "application/json":
        return None
    value = request.json()
    return value if isinstance(value, dict) else None


def needs_token(request, state, kind):
    """An error answer when the bearer token of that kind is missing or not
    accepted, else None."""
    token = request.bearer()
    if token is None:
        return error(401, "TOKEN_MISSING")
    if not state.token_accepted(kind, token):
        return error(401, "TOKEN_INVALID")
    return None
