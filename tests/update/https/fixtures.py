#!/usr/bin/env python3
"""Local HTTPS server and signed feeds for the update service tests.

  fixtures.py serve --dir D --cert C --key K --port-file P
      Serves the routes in D/routes.json on 127.0.0.1 (a free port, written to P), reading the
      table again on every request, and appends each request's path to D/requests.log.
      With --log NAME the requests go to D/NAME instead: a server with a certificate the
      service must refuse logs apart, so that the tests can see it was never asked anything.
  fixtures.py make --dir D --base https://127.0.0.1:PORT --installer FILE [--refusing KIND=BASE...]
      Makes two RSA keys with openssl (D/key.txt is the one the service trusts, as
      "exponent,modulus"), signs the feeds the tests name, and writes D/routes.json. Each
      --refusing server (KIND names what is wrong with its certificate) gets a feed whose
      installer it serves ("installer-on-KIND"), one whose installer address redirects there
      ("installer-via-KIND"), and the redirects /to-KIND/feed/newer.json and
      /to-KIND/installer.exe on the trusted server.

Feeds are signed here, before the tests start, so that the Windows tests under Wine (which has
no openssl) read the very same files.
"""
import argparse
import hashlib
import http.server
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time


# ---- feeds -----------------------------------------------------------------------------------

def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout


def make_key(path):
    openssl("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:3072", "-out", path)
    modulus = openssl("rsa", "-in", path, "-noout", "-modulus").decode().strip().split("=", 1)[1]
    return "10001," + modulus.lower()


def sign(key_path, text):
    return openssl("dgst", "-sha256", "-sign", key_path, data=text.encode("utf-8")).hex()


def feed(key_path, release, tamper=None):
    text = json.dumps(release, separators=(",", ":"))
    signature = sign(key_path, text)
    if tamper:
        text = text.replace(*tamper)
    return json.dumps({"release": text, "signature": signature})


def make(args):
    d = args.dir
    os.makedirs(os.path.join(d, "feed"), exist_ok=True)
    key = os.path.join(d, "feed-key.pem")
    foreign = os.path.join(d, "foreign-key.pem")
    with open(os.path.join(d, "key.txt"), "w") as f:
        f.write(make_key(key))
    make_key(foreign)

    with open(args.installer, "rb") as f:
        installer = f.read()
    sha = hashlib.sha256(installer).hexdigest()
    size = len(installer)
    base = args.base
    thousand = b"t" * 1000

    def release(version="0.2.0", path="/installer.exe", hash_=sha, size_=size, base_=base, **extra):
        entry = {"url": base_ + path}
        if hash_ is not None:
            entry["sha256"] = hash_
        if size_ is not None:
            entry["size"] = size_
        r = {"version": version, "released": "2026-12-01", "notes": ["Faster start", "Fixes"],
             "notesUrl": base + "/notes", "downloads": {"win": entry}}
        r.update(extra)
        return r

    feeds = {
        "newer": feed(key, release()),
        "newer-030": feed(key, release(version="0.3.0")),
        "critical": feed(key, release(critical=True)),
        "tampered": feed(key, release(), tamper=("0.2.0", "0.9.0")),
        "foreign": feed(foreign, release()),
        "older": feed(key, release(version="0.1.0")),
        "equal": feed(key, release(version="0.1.1")),
        "hotfix": feed(key, release(version="0.1.1-hotfix")),
        "shell-version": feed(key, release(version="0.2.0-a$(touch x)")),
        "no-hash": feed(key, {"version": "0.2.0", "downloads": {"win": base + "/installer.exe"}}),
        "short-hash": feed(key, release(hash_=sha[:63])),
        "wrong-hash": feed(key, release(hash_=hashlib.sha256(b"other").hexdigest())),
        "wrong-length": feed(key, release(path="/length-999", hash_=hashlib.sha256(thousand).hexdigest(), size_=1000)),
        "longer-body": feed(key, release(path="/unsized-1001", hash_=hashlib.sha256(thousand).hexdigest(), size_=1000)),
        "short-body": feed(key, release(path="/cut-999", hash_=hashlib.sha256(thousand).hexdigest(), size_=1000)),
        "huge-unsized": feed(key, release(path="/huge", size_=None)),
        "slow": feed(key, release(path="/slow", size_=None)),
        "redirect-to-http": feed(key, release(path="/to-http")),
        "redirect-chain": feed(key, release(path="/hop-1")),
        "redirect-loop": feed(key, release(path="/loop")),
        "trickle-sized": feed(key, release(path="/trickle-4000", hash_=hashlib.sha256(thousand).hexdigest(), size_=1000)),
        "trickle-slow": feed(key, release(path="/trickle-slow", size_=None)),
        "stall-first-byte": feed(key, release(path="/stall-first-byte")),
        "stall-body": feed(key, release(path="/stall-body", size_=None)),
    }
    refusing = dict(entry.split("=", 1) for entry in args.refusing)
    for kind, kind_base in refusing.items():
        on_server = release()
        on_server["downloads"]["win"]["url"] = kind_base + "/installer.exe"
        feeds["installer-on-" + kind] = feed(key, on_server)
        feeds["installer-via-" + kind] = feed(key, release(path="/to-" + kind + "/installer.exe"))
    # Installers behind the listeners that never answer (stalling()): their ports are known by now.
    for name, port in stalling_ports(d).items():
        host = LOOKUP_HOST if name == "dns" else "127.0.0.1:%d" % port
        feeds["stall-" + name] = feed(key, release(path="/installer.exe", base_="https://" + host))
    for name, text in feeds.items():
        with open(os.path.join(d, "feed", name + ".json"), "w") as f:
            f.write(text)
    with open(os.path.join(d, "installer.bin"), "wb") as f:
        f.write(installer)
    with open(os.path.join(d, "thousand.bin"), "wb") as f:
        f.write(thousand)
    with open(os.path.join(d, "bad-utf8.bin"), "wb") as f:
        f.write(b'{"release":"\xff\xfe\xc0\xaf","signature":"00"}')
    good = feeds["newer"]
    with open(os.path.join(d, "truncated.json"), "w") as f:
        f.write(good[: len(good) // 2])
    with open(os.path.join(d, "brackets.json"), "w") as f:
        f.write("[" * 65536)

    http_base = "http://" + base.split("://", 1)[1]
    routes = {
        "/installer.exe": {"file": "installer.bin"},
        "/length-999": {"file": "thousand.bin", "send": 999, "length": 999},
        "/unsized-1001": {"fill": 1001, "length": None},
        "/cut-999": {"file": "thousand.bin", "send": 999, "length": 1000},
        "/huge": {"fill": 0, "length": 1073741825},
        # Data keeps coming, slowly: a read never blocks for long (Wine's WinINet can't cancel
        # a read that waits on a silent server; Windows' own and libcurl can).
        "/slow": {"fill": 10000000, "trickle": [16384, 0.05]},
        "/to-http": {"status": 302, "headers": {"Location": http_base + "/installer.exe"}},
        "/hop-1": {"status": 301, "headers": {"Location": "/chain/hop-2"}},
        "/chain/hop-2": {"status": 308, "headers": {"Location": "hop-3"}},
        "/chain/hop-3": {"status": 307, "headers": {"Location": "//" + base.split("://", 1)[1] + "/installer.exe"}},
        "/loop": {"status": 302, "headers": {"Location": "/loop"}},
        "/status-503": {"status": 503, "text": "busy"},
        "/bad-utf8.json": {"file": "bad-utf8.bin"},
        "/truncated.json": {"file": "truncated.json"},
        "/brackets.json": {"file": "brackets.json"},
        "/feed-to-http": {"status": 302, "headers": {"Location": http_base + "/feed/newer.json"}},
        "/notes": {"text": "notes"},
        # 400 bytes a second, no length: a reader sees the bytes as they come.
        "/trickle-4000": {"fill": 4000, "length": None, "trickle": [40, 0.1]},
        # 50 bytes a second: below the download's low-speed limit.
        "/trickle-slow": {"fill": 100000, "length": None, "trickle": [10, 0.2]},
        # A feed's first bytes at 200 bytes a second: above a low-speed limit, for minutes.
        "/trickle-feed": {"fill": 65536, "length": None, "trickle": [20, 0.1]},
        # The request is read and never answered; or the answer stops after its first bytes.
        "/stall-first-byte": {"stall": "answer"},
        "/stall-body": {"fill": 100000, "send": 1000, "stall": "body"},
    }
    for name in feeds:
        routes["/feed/" + name + ".json"] = {"file": "feed/" + name + ".json"}
    for kind, kind_base in refusing.items():
        for path in ("/feed/newer.json", "/installer.exe"):
            routes["/to-" + kind + path] = {"status": 302, "headers": {"Location": kind_base + path}}
    with open(os.path.join(d, "routes.json"), "w") as f:
        json.dump(routes, f, indent=1)


# ---- server ----------------------------------------------------------------------------------

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"  # the connection closes after each answer: unsized bodies work
    folder = "."
    log_name = "requests.log"
    log_lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        with Handler.log_lock, open(os.path.join(self.folder, self.log_name), "a") as log:
            log.write(path + "\n")
        try:
            with open(os.path.join(self.folder, "routes.json")) as f:
                route = json.load(f).get(path)
        except (OSError, ValueError):
            route = None
        if route is None:
            self.send_error(404)
            return
        if route.get("stall") == "answer":
            time.sleep(STALL_SECONDS)
            return
        if "file" in route:
            with open(os.path.join(self.folder, route["file"]), "rb") as f:
                body = f.read()
        elif "fill" in route:
            body = b"x" * route["fill"]
        else:
            body = route.get("text", "").encode()
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        length = route.get("length", len(body))
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        body = body[: route.get("send", len(body))]
        try:
            if "trickle" in route:
                chunk, pause = route["trickle"]
                for start in range(0, len(body), chunk):
                    self.wfile.write(body[start:start + chunk])
                    self.wfile.flush()
                    time.sleep(pause)
            else:
                self.wfile.write(body)
                self.wfile.flush()
            if route.get("stall") == "body":
                time.sleep(STALL_SECONDS)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass  # the client went away: a cancelled download


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


# ---- listeners that never answer -------------------------------------------------------------

STALL_SECONDS = 600
LOOKUP_HOST = "updates.tavorline.test"  # a name only the silent name server is asked for


def stalling_ports(d):
    """The ports stalling() wrote, by name: "silent", "unaccepted" and, where it runs, "dns"."""
    ports = {}
    for name in ("silent", "unaccepted", "dns"):
        try:
            with open(os.path.join(d, name + ".port")) as f:
                ports[name] = int(f.read())
        except (OSError, ValueError):
            pass
    return ports


def stalling(d):
    """Two listeners on 127.0.0.1, their ports in D/silent.port and D/unaccepted.port.

    silent: accepts every connection and never sends a byte (a TLS handshake waits forever).
    unaccepted: a backlog of 0 that connections of its own fill and nothing accepts, so that
    later connects hang in their handshake with no privileges needed.
    """
    import socket

    silent = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    silent.bind(("127.0.0.1", 0))
    silent.listen(64)
    held = []

    def accept_forever():
        while True:
            connection, _ = silent.accept()
            held.append(connection)

    threading.Thread(target=accept_forever, daemon=True).start()

    unaccepted = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    unaccepted.bind(("127.0.0.1", 0))
    unaccepted.listen(0)
    for _ in range(4):
        filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        filler.setblocking(False)
        try:
            filler.connect(("127.0.0.1", unaccepted.getsockname()[1]))
        except BlockingIOError:
            pass
        held.append(filler)
    held.append(unaccepted)

    # Port 53 only in a network namespace of the run's own (run-https-tests.sh): a name server
    # that takes every question and answers none. dns.port says it is there.
    listeners = [("silent", silent), ("unaccepted", unaccepted)]
    if os.environ.get("TAVORLINE_TEST_NETNS") == "1":
        try:
            dns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            dns.bind(("127.0.0.1", 53))
            held.append(dns)
            listeners.append(("dns", dns))
        except OSError:
            pass

    for name, sock in listeners:
        with open(os.path.join(d, name + ".port"), "w") as f:
            f.write(str(sock.getsockname()[1]))
    return held


def serve(args):
    Handler.folder = args.dir
    Handler.log_name = args.log
    # Only the main server holds the listeners that never answer; their ports go into the folder.
    held = stalling(args.dir) if args.stalling else []  # noqa: F841 (kept open while the server runs)
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("serve")
    s.add_argument("--dir", required=True)
    s.add_argument("--cert", required=True)
    s.add_argument("--key", required=True)
    s.add_argument("--port-file", required=True)
    s.add_argument("--log", default="requests.log")
    s.add_argument("--stalling", action="store_true")
    m = sub.add_parser("make")
    m.add_argument("--dir", required=True)
    m.add_argument("--base", required=True)
    m.add_argument("--installer", required=True)
    m.add_argument("--refusing", action="append", default=[], metavar="KIND=BASE")
    args = parser.parse_args()
    serve(args) if args.command == "serve" else make(args)


if __name__ == "__main__":
    sys.exit(main())
