"""The download server: GET /api/nexory/download/<token> answers the plug-in
archive <token>.zip of the archives folder (made at build time by
nexory_catalogue_archives into build/generated/catalogue-archives, given with
--archives), else a 404. The archives are real ZIPs of maker-signed plug-ins
of exactly the size the sample catalogue announces; "archives.json" there
gives each token its SHA-256, which the sample catalogue then carries (see
sample_digests). Faults of a download (404, 429, 302, short, long or stalled
bodies) are canned answers queued for the download path.
"""
import json
import os
import re

from .common import error

DOWNLOAD = "/api/nexory/download/"
TOKEN = re.compile(r"^[A-Za-z0-9_-]{40,1024}$")


def archives_folder(state):
    return getattr(state, "archives_folder", None) or ""


def sample_digests(state):
    """token -> SHA-256 of the archives made for the sample catalogue."""
    folder = archives_folder(state)
    path = os.path.join(folder, "archives.json")
    if not folder or not os.path.isfile(path):
        return {}
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def download(request, state):
    token = request.path.split("?")[0][len(DOWNLOAD):]
    folder = archives_folder(state)
    path = os.path.join(folder, token + ".zip")
    if not folder or not TOKEN.match(token) or not os.path.isfile(path):
        return error(404, "NOT_FOUND")
    with open(path, "rb") as f:
        return {"status": 200, "headers": {"Content-Type": "application/zip"}, "body_bytes": f.read()}


ROUTES = [("GET", DOWNLOAD, download)]
