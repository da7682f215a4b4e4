"""The catalogue media endpoint: GET /api/nexory/catalog-media/<id> answers
the picture <id>.png or <id>.jpg of the media folder (drawn at build time by
nexory-catalogue-media into build/generated/catalogue-media, given with
--media), else a 404.

Ids that begin with a fault word answer what a picture loader must survive:
  fault-busy-...       429 with Retry-After
  fault-slow-...       a real PNG sent 1024 bytes every 100 ms
  fault-truncated-...  the first half of a real PNG (whole as HTTP goes)
  fault-jpeg-...       a JPEG sent as "image/png"
  fault-exact-...      a real PNG padded to exactly 12 MiB (12582912 bytes)
  fault-oversized-...  the same one byte longer, without Content-Length
"""
import os
import struct
import zlib

from .common import error

MEDIA = "/api/nexory/catalog-media/"
LIMIT = 12582912


def media_folder(state):
    return getattr(state, "media_folder", None) or ""


def picture(state, ext):
    """The bytes of the first picture of that extension, by name."""
    folder = media_folder(state)
    if not os.path.isdir(folder):
        return None
    for name in sorted(os.listdir(folder)):
        if name.endswith(ext) and not name.startswith("limit-"):
            with open(os.path.join(folder, name), "rb") as f:
                return f.read()
    return None


def padded(png, size):
    """The PNG with a private ancillary chunk before IEND, `size` bytes in all."""
    iend = png.rindex(b"IEND") - 4
    room = size - len(png) - 12
    data = b"\0" * room
    chunk = struct.pack(">I", room) + b"npAd" + data + struct.pack(">I", zlib.crc32(b"npAd" + data) & 0xFFFFFFFF)
    return png[:iend] + chunk + png[iend:]


def image(body, content_type, **extra):
    answer = {"status": 200, "headers": {"Content-Type": content_type}, "body_bytes": body}
    answer.update(extra)
    return answer


def media(request, state):
    name = request.path[len(MEDIA):]
    png = picture(state, ".png")
    if name.startswith("fault-busy-"):
        return {"status": 429, "headers": {"Retry-After": "30"}, "json": {"code": "TOO_MANY_REQUESTS"}}
    if png is not None:
        if name.startswith("fault-slow-"):
            return image(png, "image/png", drip_ms=100)
        if name.startswith("fault-truncated-"):
            return image(png[:len(png) // 2], "image/png")
        if name.startswith("fault-exact-"):
            return image(padded(png, LIMIT), "image/png")
        if name.startswith("fault-oversized-"):
            return image(padded(png, LIMIT + 1), "image/png", close_delimited=True)
    if name.startswith("fault-jpeg-"):
        jpeg = picture(state, ".jpg")
        return image(jpeg, "image/png") if jpeg is not None else error(404, "NOT_FOUND")
    folder = media_folder(state)
    if "/" not in name and "\\" not in name and name not in ("", ".", ".."):
        for ext, content_type in ((".png", "image/png"), (".jpg", "image/jpeg")):
            path = os.path.join(folder, name + ext)
            if folder and os.path.isfile(path):
                with open(path, "rb") as f:
                    return image(f.read(), content_type)
    return error(404, "NOT_FOUND")


ROUTES = [
    ("GET", MEDIA, media),
]
