#!/usr/bin/env python3
"""A local stand-in for the maker's HTTPS service, run by the service tests.

Usage: test_service.py FOLDER [--rogue] [--certificates CACHE]

Creates, in FOLDER, a certificate authority the tests trust ("ca.pem"), a server certificate
it signed for 127.0.0.1, and a second authority with its own server certificate that the tests
do not trust (served with --rogue). With --certificates they are made once a day in a folder of
CACHE and shared by every service started that day: making them takes openssl about a second,
and every test process starts a service of its own. Listens on 127.0.0.1 over HTTPS and on a second port over
plain HTTP (to show that nothing is ever fetched from it), then prints one JSON line:
{"port": ..., "plain_port": ..., "ca": ...}.

It is driven through stdin, one JSON command per line, each answered by one JSON line:
  {"op": "answer", "path": "/status-check/v1.0", "answers": [ANSWER, ...]}
      answers for a path (without query): each request takes the next, the last one stays.
  {"op": "requests"}  every request so far: method, scheme, path, query, headers, body.
  {"op": "reset"}     forget answers and requests.
ANSWER members (all optional):
  status (200), json (a value sent as JSON), text, size (that many pattern bytes),
  file (a path whose bytes are sent),
  encoding ("gzip" or "deflate"), length ("exact", "none": close-delimited, "chunked",
  or a number to announce instead of the real length, which truncates the body),
  delay (seconds before answering), trickle (seconds between single bytes of the body),
  redirect (a Location; status 302 unless given),
  headers (extra header members), drop (close without answering),
  reset (announce the whole length, send that many bytes of the body, then break the connection
  off with a TCP reset, as a failing network does).
Unknown paths get 404 with an empty JSON object.

It exits when stdin closes, so it never outlives the test that started it.
"""

import fcntl
import gzip
import json
import os
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority(folder, name):
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=Sonoveil test authority " + name)
    return key, cert


def make_server_certificate(folder, name, authority):
    key, csr, cert = (os.path.join(folder, name + suffix) for suffix in (".key", ".csr", ".pem"))
    openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost")
    openssl("x509", "-req", "-in", csr, "-CA", authority[1], "-CAkey", authority[0], "-CAcreateserial",
            "-days", "2", "-copy_extensions", "copy", "-out", cert)
    return key, cert


def make_certificates(folder):
    """The trusted authority's certificate, and the key and certificate of the trusted and of the
    rogue server: ((ca key, ca cert), (server key, server cert), (rogue key, rogue cert))."""
    trusted = make_authority(folder, "ca")
    return (trusted, make_server_certificate(folder, "server", trusted),
            make_server_certificate(folder, "rogue-server", make_authority(folder, "rogue-ca")))


def shared_certificates(cache):
    """make_certificates() of a folder of CACHE named by the day. A folder is complete before it
    takes its name and never changes after, so a service of yesterday keeps working."""
    day = os.path.join(cache, time.strftime("%Y-%m-%d"))
    names = (("ca.key", "ca.pem"), ("server.key", "server.pem"), ("rogue-server.key", "rogue-server.pem"))
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(cache, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isdir(day):
            making = day + ".making"
            shutil.rmtree(making, ignore_errors=True)
            os.makedirs(making)
            make_certificates(making)
            os.rename(making, day)
    return tuple(tuple(os.path.join(day, name) for name in pair) for pair in names)


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.answers = {}
        self.requests = []

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)

    def next_answer(self, path):
        with self.lock:
            queue = self.answers.get(path)
            if not queue:
                return {"status": 404, "json": {}}
            return queue.pop(0) if len(queue) > 1 else queue[0]


STATE = State()


def pattern_bytes(size):
    return bytes((i * 7 + 3) % 251 for i in range(size))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scheme = "https"

    def log_message(self, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except (ConnectionError, ssl.SSLError, OSError):
            pass

    def do_GET(self):
        self.serve()

    def do_POST(self):
        self.serve()

    def serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        path, _, query = self.path.partition("?")
        STATE.record({
            "method": self.command,
            "scheme": self.scheme,
            "path": path,
            "query": query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", errors="replace"),
        })

        answer = STATE.next_answer(path)
        time.sleep(float(answer.get("delay", 0)))

        if answer.get("drop"):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return

        if "json" in answer:
            payload = json.dumps(answer["json"]).encode("utf-8")
        elif "size" in answer:
            payload = pattern_bytes(int(answer["size"]))
        elif "file" in answer:
            with open(answer["file"], "rb") as source:
                payload = source.read()
        else:
            payload = answer.get("text", "").encode("utf-8")

        headers = dict(answer.get("headers", {}))
        encoding = answer.get("encoding")
        if encoding == "gzip":
            payload = gzip.compress(payload)
            headers["Content-Encoding"] = "gzip"
        elif encoding == "deflate":
            payload = zlib.compress(payload)
            headers["Content-Encoding"] = "deflate"

        status = int(answer.get("status", 302 if "redirect" in answer else 200))
        if "redirect" in answer:
            headers["Location"] = answer["redirect"]

        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)

        mode = answer.get("length", "exact")
        if "reset" in answer:
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload[:int(answer["reset"])])
            self.wfile.flush()
            self.close_connection = True
            # Time for the client to read what came (a reset makes the receiver drop unread data).
            time.sleep(0.2)
            # No TLS close and no FIN: closing with a zero linger time sends a reset.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            socket.socket.close(self.connection)
        elif mode == "none":
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(payload)
            self.close_connection = True
        elif mode == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for start in range(0, len(payload), 1000):
                chunk = payload[start:start + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.write(b"0\r\n\r\n")
        elif mode == "exact" and "trickle" in answer:
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.flush()
            for byte in payload:
                time.sleep(float(answer["trickle"]))
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
        elif mode == "exact":
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)
        else:
            self.send_header("Content-Length", str(int(mode)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(payload)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)


class PlainHandler(Handler):
    scheme = "http"


class QuietServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


class TlsServer(QuietServer):
    def __init__(self, address, handler, context):
        super().__init__(address, handler)
        self.context = context

    def get_request(self):
        connection, address = self.socket.accept()
        # The handshake runs in the handler's thread, so a stalled client blocks nobody else.
        return self.context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address


def serve_in_background(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()


def handle_command(command):
    op = command.get("op")
    if op == "answer":
        answers = command["answers"]
        with STATE.lock:
            STATE.answers[command["path"]] = list(answers if isinstance(answers, list) else [answers])
        return {"ok": True}
    if op == "requests":
        with STATE.lock:
            return {"requests": list(STATE.requests)}
    if op == "reset":
        with STATE.lock:
            STATE.answers.clear()
            STATE.requests.clear()
        return {"ok": True}
    return {"error": "unknown op"}


def main():
    folder = sys.argv[1]
    options = sys.argv[2:]
    rogue = "--rogue" in options
    cache = options[options.index("--certificates") + 1] if "--certificates" in options else None

    trusted, server, rogue_server = shared_certificates(cache) if cache else make_certificates(folder)
    server_key, server_cert = rogue_server if rogue else server

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(server_cert, server_key)

    secure = TlsServer(("127.0.0.1", 0), Handler, context)
    plain = QuietServer(("127.0.0.1", 0), PlainHandler)
    serve_in_background(secure)
    serve_in_background(plain)

    print(json.dumps({"port": secure.server_address[1], "plain_port": plain.server_address[1],
                      "ca": trusted[1]}), flush=True)

    for line in sys.stdin:
        line = line.strip()
        if line:
            print(json.dumps(handle_command(json.loads(line))), flush=True)

    # stdin closed: the test that started us has ended or died; leave no keys behind.
    shutil.rmtree(folder, ignore_errors=True)
    os._exit(0)


if __name__ == "__main__":
    main()
