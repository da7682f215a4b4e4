"""The usage statistics endpoints: the consent of the account circuit and the
day batches of both circuits. Every consent and batch received is kept, and
each endpoint answers from a list of answer classes a test sets (consumed in
turn; accepted once the list is empty).

Control port, /usage:
  GET                       {"consents": [...], "batches": [...]}
  POST {"consent": [class, ...], "days": [class, ...]}  answers to come
  Classes: "200", "201", "202", "400", "401", "404", "409", "410", "413",
  "429", "500", "503", "USAGE_CONSENT_MISSING".
A batch of the account circuit ("v": 2) whose usage id has no consent "yes"
received is refused 403 USAGE_CONSENT_MISSING, as the store does.
"""
import threading

from .common import error, json_body, needs_token

CODES = {
    400: "BODY_INVALID",
    401: "TOKEN_INVALID",
    404: "NOT_FOUND",
    409: "USAGE_ID_CONFLICT",
    410: "USAGE_SWITCHED_OFF",
    413: "PAYLOAD_TOO_LARGE",
    429: "RATE_LIMITED",
    500: "SERVER_ERROR",
    503: "UNAVAILABLE",
}


class Usage:
    def __init__(self):
        self.lock = threading.Lock()
        self.consents = []
        self.batches = []
        self.answers = {"consent": [], "days": []}


def usage_of(state):
    with state.lock:
        return state.modules.setdefault("usage", Usage())


def answer_of(kind, accepted):
    if kind == "USAGE_CONSENT_MISSING":
        return error(403, "USAGE_CONSENT_MISSING")
    status = int(kind)
    if status in (200, 201, 202):
        return {"status": status, "json": accepted}
    answer = error(status, CODES.get(status, "ERROR"))
    if status == 429:
        answer["headers"] = {"Retry-After": "120"}
    return answer


def next_class(usage, endpoint):
    with usage.lock:
        waiting = usage.answers[endpoint]
        return waiting.pop(0) if waiting else None


def usage_consent(request, state):
    usage = usage_of(state)
    refused = needs_token(request, state, "usage")
    if refused:
        return refused
    body = json_body(request)
    fields = ("choice", "text", "lang", "usageId")
    if body is None or body.get("v") != 1 or any(not isinstance(body.get(f), str) for f in fields):
        return error(400, "BODY_INVALID")
    record = {f: body[f] for f in fields}
    record["token"] = request.bearer()
    with usage.lock:
        usage.consents.append(record)
    kind = next_class(usage, "consent")
    return answer_of(kind or "200", {"recorded": True})


def consented(usage, usage_id):
    with usage.lock:
        answers = [c for c in usage.consents if c["usageId"] == usage_id]
    return bool(answers) and answers[-1]["choice"] == "yes"


def usage_days(request, state):
    usage = usage_of(state)
    body = json_body(request)
    if body is None or body.get("v") not in (1, 2) or not isinstance(body.get("days"), list):
        return error(400, "BODY_INVALID")
    account_circuit = body["v"] == 2
    if account_circuit:
        refused = needs_token(request, state, "usage")
        if refused:
            return refused
    elif request.header("Authorization") is not None:
        return error(400, "TOKEN_NOT_EXPECTED")
    batch = {"v": body["v"], "usageId": body.get("usageId"), "batchId": body.get("batchId"),
             "sentAt": body.get("sentAt"), "nexory": body.get("nexory"), "machine": body.get("machine"),
             "inventory": body.get("inventory"), "days": body["days"], "bytes": len(request.body)}
    with usage.lock:
        usage.batches.append(batch)
    kind = next_class(usage, "days")
    if kind is None and account_circuit and not consented(usage, batch["usageId"]):
        kind = "USAGE_CONSENT_MISSING"
    days = [d.get("day") for d in body["days"] if isinstance(d, dict)]
    return answer_of(kind or "200", {"accepted": days, "refused": []})


def control(state, method, command):
    usage = usage_of(state)
    with usage.lock:
        if method == "GET":
            return {"consents": usage.consents, "batches": usage.batches}
        for endpoint in ("consent", "days"):
            if endpoint in command:
                usage.answers[endpoint].extend(str(kind) for kind in command[endpoint])
    return {}


ROUTES = [
    ("POST", "/api/v2/nexory/usage/consent", usage_consent),
    ("POST", "/api/v2/nexory/usage/days", usage_days),
]

CONTROLS = {"/usage": control}
