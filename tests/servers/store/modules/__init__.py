"""Endpoint modules of the store double.

Each module lists ROUTES: (method, path, handler) where a path ending in "/"
matches every path below it. A handler takes (request, state) and returns a
canned-answer dict (see store_double.py). Add a module (account, catalogue,
tokens, installation, ...) by writing it here and naming it in MODULES.
"""
from . import accounts, catalogue, downloads, installation, media, reports, sign_in_codes, support, tokens, updates, usage
from .common import error

MODULES = [accounts, tokens, installation, catalogue, downloads, media, reports, support, usage, updates]

# Control-port paths a module serves: path -> handler(state, method, command)
# returning the JSON answer, or None for a 404.
CONTROLS = {path: handler for module in MODULES for path, handler in getattr(module, "CONTROLS", {}).items()}


def answer(request, state):
    for module in MODULES:
        for method, path, handler in module.ROUTES:
            if method != request.method:
                continue
            if request.path == path or (path.endswith("/") and request.path.startswith(path)):
                return handler(request, state)
    return error(404, "NOT_FOUND")
