"""The support inbox of the signed-in account, all with a support token:
the threads list, one thread with its messages and pictures, replies and
new requests in multipart/form-data with pictures, and the faults a test
asks for.

Control (on the control port, JSON bodies):
  POST /support {"threads": [thread, ...]}  replaces the inbox; a thread is
      {"id", "number", "kind", "status", "productId", "title", "subject",
       "firstLine", "diagnosticSent", "messages": [{"id", "at", "from",
       "body", "files": [{"name", "size"}]}]} (missing members get defaults)
  POST /support {"generate": n}  replaces the inbox with n sample threads
  POST /support {"images": n}  pictures allowed per message (3 until then)
  POST /support {"answer": {"id": thread id, "body": text, "from": word}}
      the support team answers in a thread (a new message, status
      "waiting_customer")
  POST /support {"faults": [{"on": "list" | "thread" | "reply" | "request"
      | "any", "kind": kind, "count": n (1), "seconds": s, "status": s}]}
      the next n matching requests meet the fault
  GET /support  the inbox as the double holds it, with the pictures
      received ("pictures": [{"name", "type", "size", "sha256"}]) and the new
      requests ("requests": [...]; a request sent with a diagnostic also has
      "diagnosticReport": {"diagnosticText": text, "diagnosticJson": text},
      as the support team reads them)

Fault kinds: "token-refused" (401 SUPPORT_TOKEN_INVALID; the token is
refused from then on, a new one is accepted), "unauthenticated" (401
UNAUTHENTICATED), "not-found" (404), "gone" (410), "message-invalid",
"file-invalid", "product-invalid" (422 with their codes), "rate-limited"
(429 with Retry-After "seconds" when given), "server-error" (status, 500
by default), "closed" (503), "slow" (the answer after "seconds", 2 by
default), "oversized" (the answer padded past 524288 bytes), "invalid-utf8"
(a byte that is no UTF-8 inside a text of the answer), "duplicate-ids" (the
list carries its first thread twice), "answer-lost" (the request is taken,
then a gateway answers 502 in place of the store's answer), "answer-unreadable"
(the request is taken, then bytes that are no HTTP answer come back). The last six
still do what the request asks (a reply is taken)."""
import datetime
import hashlib
import json
import re
import threading
import uuid

from .common import error, needs_token

THREADS = "/api/v2/nexory/support/threads"
REQUESTS = "/api/v2/nexory/support/requests"
THREAD_ID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
PNG = b"\x89PNG\r\n\x1a\n"
JPEG = b"\xff\xd8\xff"
PADDING = 600000


class Inbox:
    def __init__(self):
        self.lock = threading.Lock()
        self.threads = []
        self.images = 3
        self.faults = []
        self.revoked = set()
        self.requests = []
        self.request_keys = {}
        self.next_number = 4100


def inbox_of(state):
    with state.lock:
        return state.modules.setdefault("support", Inbox())


def iso(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def with_defaults(thread, number):
    t = {"id": str(uuid.uuid4()), "number": number, "kind": "technical", "status": "waiting_studio",
         "productId": "", "title": "", "subject": "", "firstLine": "", "diagnosticSent": False, "messages": []}
    t.update(thread)
    t["messages"] = [dict({"files": [], "body": "", "from": "you"}, **m) for m in t["messages"]]
    t.setdefault("pictures", [])
    return t


def sample_threads(count, now):
    words = ["technical", "licence", "machine", "billing", "other"]
    statuses = ["waiting_customer", "waiting_studio", "resolved", "closed"]
    threads = []
    for i in range(count):
        at = now - 3600 * (i + 1)
        threads.append(with_defaults({
            "number": 3000 + i, "kind": words[i % len(words)], "status": statuses[i % len(statuses)],
            "title": "Request %d" % (i + 1), "subject": "Subject %d" % (i + 1),
            "firstLine": "First line of request %d" % (i + 1),
            "messages": [{"id": 10 * i + 1, "at": iso(at - 600), "from": "you", "body": "Question %d" % (i + 1)},
                         {"id": 10 * i + 2, "at": iso(at), "from": "harbelle", "body": "Answer %d" % (i + 1)}]},
            3000 + i))
    return threads


def last_answer(thread):
    return max([m["id"] for m in thread["messages"] if m["from"] != "you"] or [0])


def summary_of(thread):
    messages = thread["messages"]
    last = messages[-1] if messages else None
    return {"id": thread["id"], "number": thread["number"], "kind": thread["kind"], "status": thread["status"],
            "productId": thread["productId"], "title": thread["title"], "subject": thread["subject"],
            "firstLine": thread["firstLine"], "diagnosticSent": thread["diagnosticSent"],
            "lastAt": last["at"] if last else iso(0), "lastReply": last_answer(thread),
            "lastFrom": last["from"] if last else "you", "excerpt": (last["body"] if last else "")[:200]}


def public(thread):
    return {k: v for k, v in thread.items() if k != "pictures"}


def control(state, method, command):
    """The control port's /support: what a test sets up and reads back."""
    inbox = inbox_of(state)
    with inbox.lock:
        if method == "GET":
            return {"threads": inbox.threads, "requests": inbox.requests, "images": inbox.images}
        if "threads" in command:
            inbox.threads = [with_defaults(t, 3000 + i) for i, t in enumerate(command["threads"])]
        if "generate" in command:
            inbox.threads = sample_threads(int(command["generate"]), state.now())
        if "images" in command:
            inbox.images = int(command["images"])
        if "answer" in command:
            answer = command["answer"]
            thread = find(inbox, answer["id"])
            if thread is None:
                return None
            add_message(thread, answer.get("from", "harbelle"), answer.get("body", ""), [], state.now())
            thread["status"] = "waiting_customer"
        if "faults" in command:
            for fault in command["faults"]:
                inbox.faults.append(dict({"count": 1}, **fault))
    return {}


def find(inbox, thread_id):
    for thread in inbox.threads:
        if thread["id"] == thread_id:
            return thread
    return None


def add_message(thread, author, body, files, now):
    number = max([m["id"] for m in thread["messages"]] or [0]) + 1
    thread["messages"].append({"id": number, "at": iso(now), "from": author, "body": body, "files": files})


def take_fault(inbox, operation):
    with inbox.lock:
        for fault in inbox.faults:
            if fault["on"] in (operation, "any") and fault["count"] > 0:
                fault["count"] -= 1
                if fault["count"] == 0:
                    inbox.faults.remove(fault)
                return fault
    return None


def refusal(fault, inbox, request):
    """The answer of a fault that stands instead of the request's own, or None."""
    kind = fault["kind"]
    if kind == "token-refused":
        with inbox.lock:
            inbox.revoked.add(request.bearer())
        return error(401, "SUPPORT_TOKEN_INVALID")
    simple = {"unauthenticated": (401, "UNAUTHENTICATED"), "not-found": (404, "THREAD_NOT_FOUND"),
              "gone": (410, "THREAD_GONE"), "message-invalid": (422, "SUPPORT_MESSAGE_INVALID"),
              "file-invalid": (422, "SUPPORT_FILE_INVALID"), "product-invalid": (422, "SUPPORT_PRODUCT_INVALID"),
              "closed": (503, "SUPPORT_CLOSED")}
    if kind in simple:
        return error(*simple[kind])
    if kind == "rate-limited":
        answer = error(429, "SUPPORT_RATE_LIMITED")
        if "seconds" in fault:
            answer["headers"] = {"Retry-After": str(fault["seconds"])}
        return answer
    if kind == "server-error":
        return error(int(fault.get("status", 500)), "SERVER_ERROR")
    return None


def spoiled(answer, fault):
    """The request's own answer as the fault changes it."""
    if fault is None:
        return answer
    kind = fault["kind"]
    if kind == "slow":
        answer["delay_ms"] = int(float(fault.get("seconds", 2)) * 1000)
    elif kind == "oversized" and "json" in answer:
        answer["json"] = dict(answer["json"], padding="x" * PADDING)
    elif kind == "invalid-utf8" and "json" in answer:
        text = json.dumps(answer.pop("json"), separators=(",", ":")).encode("utf-8")
        answer["body_hex"] = text.replace(b'"id":"', b'"id":"\xff', 1).hex()
    elif kind == "duplicate-ids" and "json" in answer and answer["json"].get("threads"):
        answer["json"]["threads"].append(answer["json"]["threads"][0])
    elif kind == "answer-lost":
        return error(502, "BAD_GATEWAY")
    elif kind == "answer-unreadable":
        return {"raw_hex": b"HTTP/1.1 \xff\xfe garbled\r\n\r\n".hex()}
    return answer


def form_parts(request):
    """The parts of a multipart/form-data body as (name, filename, type, bytes),
    or None when the body is not one."""
    content_type = request.header("Content-Type") or ""
    found = re.match(r'^multipart/form-data;\s*boundary=("?)([^";]+)\1\s*$', content_type)
    if not found:
        return None
    delimiter = b"--" + found.group(2).encode("latin-1")
    body = request.body
    if not body.startswith(delimiter + b"\r\n") or not body.endswith(delimiter + b"--\r\n"):
        return None
    inner = body[len(delimiter) + 2:-(len(delimiter) + 4)]
    if not inner.endswith(b"\r\n"):
        return None
    parts = []
    for chunk in inner[:-2].split(b"\r\n" + delimiter + b"\r\n"):
        head, separator, content = chunk.partition(b"\r\n\r\n")
        if not separator:
            return None
        headers = {}
        for line in head.decode("latin-1").split("\r\n"):
            key, _, value = line.partition(":")
            headers[key.strip().lower()] = value.strip()
        disposition = headers.get("content-disposition", "")
        name = re.search(r'(?:^|;)\s*name="([^"]*)"', disposition)
        filename = re.search(r'filename="([^"]*)"', disposition)
        parts.append((name.group(1) if name else None, filename.group(1) if filename else None,
                      headers.get("content-type", ""), content))
    return parts


def read_form(request):
    """(request JSON, pictures) of a multipart or JSON body, or an error answer."""
    content_type = request.header("Content-Type") or ""
    if content_type.startswith("application/json"):
        value = request.json()
        return (value, []) if isinstance(value, dict) else error(400, "BODY_INVALID")
    parts = form_parts(request)
    if parts is None:
        return error(415, "CONTENT_TYPE")
    fields = [p for p in parts if p[0] == "request"]
    if len(fields) != 1:
        return error(400, "BODY_INVALID")
    try:
        value = json.loads(fields[0][3].decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return error(400, "BODY_INVALID")
    if not isinstance(value, dict):
        return error(400, "BODY_INVALID")
    pictures = [p for p in parts if p[0] == "images[]"]
    return value, pictures


def diagnostic_parts(request):
    """The report's text and JSON parts of a multipart request, as received."""
    parts = form_parts(request) or []
    return [p for p in parts if p[0] in ("diagnosticText", "diagnosticJson")]


def picture_refusal(pictures, inbox):
    if len(pictures) > inbox.images:
        return error(422, "SUPPORT_FILE_INVALID")
    for _, _, content_type, data in pictures:
        if not ((content_type == "image/png" and data.startswith(PNG)) or
                (content_type == "image/jpeg" and data.startswith(JPEG))):
            return error(422, "SUPPORT_FILE_INVALID")
    return None


def received(pictures):
    return [{"name": name, "type": content_type, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
            for _, name, content_type, data in pictures]


def allowed(request, state, inbox):
    refused = needs_token(request, state, "support")
    if refused:
        return refused
    with inbox.lock:
        if request.bearer() in inbox.revoked:
            return error(401, "SUPPORT_TOKEN_INVALID")
    return None


def listing(inbox):
    with inbox.lock:
        summaries = [summary_of(t) for t in inbox.threads]
        images = inbox.images
    summaries.sort(key=lambda s: s["lastAt"], reverse=True)
    return {"status": 200, "json": {"threads": summaries, "more": False, "images": images}}


def one_thread(inbox, thread_id):
    with inbox.lock:
        thread = find(inbox, thread_id)
        return {"status": 200, "json": public(thread)} if thread else error(404, "THREAD_NOT_FOUND")


def reply(request, state, inbox, thread_id):
    form = read_form(request)
    if isinstance(form, dict) and "status" in form:
        return form
    value, pictures = form
    message = value.get("message")
    if not isinstance(message, str) or not message.strip():
        return error(422, "SUPPORT_MESSAGE_INVALID")
    refused = picture_refusal(pictures, inbox)
    if refused:
        return refused
    with inbox.lock:
        thread = find(inbox, thread_id)
        if thread is None:
            return error(404, "THREAD_NOT_FOUND")
        key = value.get("requestKey")
        # A reply sent again under its key is taken once.
        if key not in inbox.request_keys:
            files = [{"name": p["name"], "size": p["size"]} for p in received(pictures)]
            add_message(thread, "you", message, files, state.now())
            thread["pictures"].extend(received(pictures))
            thread["status"] = "waiting_studio"
            inbox.request_keys[key] = thread_id
        return {"status": 201, "json": public(thread)}


def new_request(request, state, inbox, into_threads):
    form = read_form(request)
    if isinstance(form, dict) and "status" in form:
        return form
    value, pictures = form
    message = value.get("message")
    if not isinstance(message, str) or not message.strip():
        return error(422, "SUPPORT_MESSAGE_INVALID")
    refused = picture_refusal(pictures, inbox)
    if refused:
        return refused
    with inbox.lock:
        key = value.get("requestKey")
        known = inbox.request_keys.get(key)
        if known is not None:
            return {"status": 201, "json": known}
        inbox.next_number += 1
        diagnostic = diagnostic_parts(request)
        record = dict(value, number=inbox.next_number, path=THREADS if into_threads else REQUESTS,
                      pictures=received(pictures), diagnosticFiles=received(diagnostic))
        if diagnostic:
            record["diagnosticReport"] = {name: data.decode("utf-8", "replace") for name, _, _, data in diagnostic}
        inbox.requests.append(record)
        answer = {"number": inbox.next_number, "requestId": uuid.uuid4().hex[:12]}
        if into_threads:
            thread = with_defaults({"number": inbox.next_number, "kind": value.get("kind", "other"),
                                    "productId": value.get("productId", ""), "firstLine": message.split("\n")[0][:81],
                                    "diagnosticSent": "diagnostic" in value}, inbox.next_number)
            add_message(thread, "you", message, [{"name": p["name"], "size": p["size"]} for p in received(pictures)],
                        state.now())
            thread["pictures"] = received(pictures)
            inbox.threads.append(thread)
            answer["id"] = thread["id"]
        inbox.request_keys[key] = answer
        return {"status": 201, "json": answer}


def threads(request, state):
    inbox = inbox_of(state)
    refused = allowed(request, state, inbox)
    if refused:
        return refused
    rest = request.path[len(THREADS):].strip("/")
    parts = rest.split("/") if rest else []
    if not parts:
        operation = "list" if request.method == "GET" else "request"
    elif len(parts) == 1 and request.method == "GET":
        operation = "thread"
    elif len(parts) == 2 and parts[1] == "replies" and request.method == "POST":
        operation = "reply"
    else:
        return error(404, "NOT_FOUND")
    if parts and not THREAD_ID.match(parts[0]):
        return error(404, "THREAD_NOT_FOUND")
    fault = take_fault(inbox, operation)
    if fault:
        answer = refusal(fault, inbox, request)
        if answer:
            return answer
    if operation == "list":
        answer = listing(inbox)
    elif operation == "thread":
        answer = one_thread(inbox, parts[0])
    elif operation == "reply":
        answer = reply(request, state, inbox, parts[0])
    else:
        answer = new_request(request, state, inbox, True)
    return spoiled(answer, fault)


def requests(request, state):
    inbox = inbox_of(state)
    refused = allowed(request, state, inbox)
    if refused:
        return refused
    fault = take_fault(inbox, "request")
    if fault:
        answer = refusal(fault, inbox, request)
        if answer:
            return answer
    return spoiled(new_request(request, state, inbox, False), fault)


ROUTES = [
    ("GET", THREADS, threads),
    ("POST", THREADS, threads),
    ("GET", THREADS + "/", threads),
    ("POST", THREADS + "/", threads),
    ("POST", REQUESTS, requests),
]

CONTROLS = {"/support": control}
