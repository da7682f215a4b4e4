"""What the test servers share: TLS on a listening server, writing a canned
answer, and ending with the process that started them."""
import json
import os
import signal
import ssl
import time


def serve_tls(server, cert, key):
    """Wraps the server's listening socket in TLS 1.2 or later."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)


def payload_of(answer):
    """The body of a canned answer: "body_bytes" (from an endpoint module),
    "body_file" (the bytes of a host file, for large downloads), "body_hex",
    "json", "repeat" ({"text", "count"}) or "body" text."""
    if "body_bytes" in answer:
        return answer["body_bytes"]
    if "body_file" in answer:
        with open(answer["body_file"], "rb") as f:
            return f.read()
    if "body_hex" in answer:
        return bytes.fromhex(answer["body_hex"])
    if "json" in answer:
        return json.dumps(answer["json"], separators=(",", ":")).encode("utf-8")
    if "repeat" in answer:
        return (answer["repeat"].get("text", "a") * int(answer["repeat"]["count"])).encode("utf-8")
    return answer.get("body", "").encode("utf-8")


def write_answer(handler, answer, payload, headers=None, clock_offset=0.0, keep_alive=False):
    """Sends a canned answer through a BaseHTTPRequestHandler, then closes,
    unless keep_alive is set and the answer is an ordinary one (its whole
    body, as long as announced, at once), which leaves the connection open
    for the client's next request, as a web server does.

    answer: {"status": 200, "headers": {...}, "delay_ms": n (before the
    answer), "drip_ms": n (pause between 1024-byte pieces of the body),
    "content_length": n (announce another length), "stall_ms": n (silence
    after the body sent so far, the connection held open), "no_body": true (no
    Content-Length and no body), "close_delimited": true (no Content-Length:
    the body ends when the connection closes), "raw_hex": bytes sent in place
    of the whole answer (no status line)}. headers replaces the answer's
    own; the Date header, unless given, is skewed by clock_offset seconds.
    """
    time.sleep(answer.get("delay_ms", 0) / 1000.0)
    if "raw_hex" in answer:
        # Bytes in place of the whole answer, status line and all.
        try:
            handler.wfile.write(bytes.fromhex(answer["raw_hex"]))
            handler.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass
        handler.close_connection = True
        return
    if headers is None:
        headers = answer.get("headers", {})
    handler.send_response_only(int(answer.get("status", 200)))
    for name, value in headers.items():
        handler.send_header(name, value)
    if "Date" not in headers:
        handler.send_header("Date", handler.date_time_string(time.time() + clock_offset))
    if not answer.get("no_body") and not answer.get("close_delimited"):
        handler.send_header("Content-Length", str(answer.get("content_length", len(payload))))
    ordinary = (keep_alive and not any(answer.get(k) for k in ("no_body", "close_delimited", "stall_ms", "drip_ms"))
                and int(answer.get("content_length", len(payload))) == len(payload))
    if not ordinary:
        handler.send_header("Connection", "close")
    handler.end_headers()
    try:
        if not answer.get("no_body"):
            drip = answer.get("drip_ms", 0)
            if drip:
                for i in range(0, len(payload), 1024):
                    handler.wfile.write(payload[i:i + 1024])
                    handler.wfile.flush()
                    time.sleep(drip / 1000.0)
            else:
                handler.wfile.write(payload)
            if answer.get("stall_ms"):
                # A server that stops sending in the middle of its body.
                handler.wfile.flush()
                time.sleep(answer["stall_ms"] / 1000.0)
    except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
        handler.close_connection = True
        return
    if not ordinary:
        handler.close_connection = True


_exit_steps = []


def at_exit(step):
    """Runs step when the server ends through end_with_parent or SIGTERM."""
    _exit_steps.append(step)


def _end(*_):
    for step in reversed(_exit_steps):
        try:
            step()
        except Exception:
            pass
    os._exit(0)


def end_with_parent(stay=False):
    """Blocks until the parent process ends (forever when stay), then ends
    this process: a test that dies leaves no server behind."""
    signal.signal(signal.SIGTERM, _end)
    parent = os.getppid()
    while stay or os.getppid() == parent:
        time.sleep(0.5)
    _end()
