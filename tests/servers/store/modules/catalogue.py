"""The catalogue endpoint: form POSTs with the account token, answered in
pages of the catalogue document (the sample catalogue, or one set through
the control interface's POST /catalogue).

The document: {"products": [...], "beta": [...], "pageSize": 25,
"displayName", "isCreator", "canPreviewPreparation", "appearance",
"appearanceDraft", "fault", "pageDelayMs"}. "beta" is the list of the beta channel
("channel=beta"). Faults: "duplicate-id" (every later page repeats the first
product), "wrong-next-offset" (nextOffset one too far), "layout-change"
(later pages without presentationVersion), "too-many-requests" (429),
"session-ended" (401). "pageDelayMs" holds every page back that long (a
slow store, so that a reading is still running when a test acts). The token
is checked as kind "account".
"""
import time
from urllib.parse import parse_qs

from .common import error, ok

CATALOG = "/api/nexory/catalog"


def form_of(request):
    try:
        return {k: v[0] for k, v in parse_qs(request.body.decode("utf-8"), keep_blank_values=True).items()}
    except (UnicodeDecodeError, ValueError):
        return {}


def catalogue(request, state):
    form = form_of(request)
    document = state.catalogue()
    fault = document.get("fault")
    if not state.token_accepted("account", form.get("token")) or fault == "session-ended":
        return error(401, "SESSION_ENDED")
    if fault == "too-many-requests":
        return error(429, "TOO_MANY_REQUESTS")
    delay = document.get("pageDelayMs", 0)
    if isinstance(delay, int) and 0 < delay <= 30000:
        time.sleep(delay / 1000)
    if form.get("format") != "presentation-v1" or form.get("platform") != "windows":
        return error(400, "FORMAT_UNSUPPORTED")
    try:
        offset = int(form.get("offset", "0"))
    except ValueError:
        return error(400, "OFFSET_INVALID")
    products = document.get("beta" if form.get("channel") == "beta" else "products", [])
    size = int(document.get("pageSize", 25))
    page = list(products[offset:offset + size])
    if offset > 0 and fault == "duplicate-id" and products:
        page = [products[0]] + page[1:]
    answer = {"products": page}
    if not (offset > 0 and fault == "layout-change"):
        answer["presentationVersion"] = 1
        for key in ("displayName", "isCreator", "canPreviewPreparation", "appearance", "appearanceDraft"):
            if key in document:
                answer[key] = document[key]
        if offset + len(page) < len(products):
            answer["nextOffset"] = offset + len(page) + (1 if fault == "wrong-next-offset" else 0)
    return ok(answer)


ROUTES = [
    ("POST", CATALOG, catalogue),
]
