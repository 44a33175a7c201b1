#!/usr/bin/env python3
"""A throw-away HTTPS server on the loopback address for the transport's tests.

  https_server.py DIR [--cert good|wrong-host] [--plain]

Makes (once per DIR) a certificate authority and two server certificates with openssl: "good"
names 127.0.0.1 and localhost, "wrong-host" names only another host. Listens on 127.0.0.1 at a
port the system picks, prints that port on the first line of standard output, and serves until
standard input closes, or at most two minutes. Every request is recorded as one JSON line in
DIR/requests-PORT.jsonl before it is answered; every accepted connection in
DIR/connections-PORT.log. With --plain it only accepts and records connections (no TLS, no
answers).

What it answers depends on the path:
  /ok         200 with a valid Ask intent
  /status/N   status N with {"error": "x"}
  /redirect/P 302 to https://127.0.0.1:P/ok
  /big        200 with a declared body of 1 MiB, written in slices; records whether it all went
  /silent     reads the request and never answers
"""
import base64, http.server, json, os, socket, ssl, subprocess, sys, threading, time

LIFETIME = 120


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    if os.path.exists(os.path.join(folder, "wrong-host.pem")):
        return
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Varomel test authority", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    for name, names in (("good", "IP:127.0.0.1,DNS:localhost"), ("wrong-host", "DNS:elsewhere.invalid")):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.csr",
                "-subj", f"/CN={name}", cwd=folder)
        with open(os.path.join(folder, f"{name}.ext"), "w") as f:
            f.write(f"subjectAltName={names}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", f"{name}.pem", "-days", "2", "-extfile", f"{name}.ext", cwd=folder)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body, **extra):
        entry = {"method": self.command, "path": self.path, "contentType": self.headers.get("Content-Type"),
                 "cookie": self.headers.get("Cookie"), "expect": self.headers.get("Expect"),
                 "body": base64.b64encode(body).decode("ascii")}
        entry.update(extra)
        with self.server.lock, open(self.server.log, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def answer(self, status, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Set-Cookie", "session=kept; Path=/")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        path = self.path
        if path == "/big":
            self.record(body)
            total, piece = 1 << 20, b"[" * 65536
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(total))
            self.end_headers()
            written = 0
            try:
                while written < total:
                    self.wfile.write(piece)
                    self.wfile.flush()
                    written += len(piece)
                    time.sleep(0.02)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass
            with self.server.lock, open(self.server.log + ".big", "w") as f:
                f.write(str(written))
            self.close_connection = True
            return
        self.record(body)
        if path == "/ok":
            intent = {"operation": "copy", "patterns": ["*.pdf"], "destination": "otherPane"}
            self.answer(200, json.dumps({"intent": intent}).encode())
        elif path.startswith("/status/"):
            self.answer(int(path.split("/")[2]), b'{"error": "x"}')
        elif path.startswith("/redirect/"):
            port = path.split("/")[2]
            self.answer(302, b"{}", [("Location", f"https://127.0.0.1:{port}/ok")])
        elif path == "/silent":
            time.sleep(LIFETIME)
        else:
            self.answer(404, b"{}")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def verify_request(self, request, client_address):
        with self.lock, open(self.connections, "a") as f:
            f.write(f"{client_address}\n")
        return True


def serve_plain(folder):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    port = listener.getsockname()[1]
    log = os.path.join(folder, f"connections-{port}.log")
    open(log, "w").close()
    print(port, flush=True)

    def accept():
        while True:
            connection, address = listener.accept()
            with open(log, "a") as f:
                f.write(f"{address}\n")
            connection.close()

    threading.Thread(target=accept, daemon=True).start()


def main():
    folder = sys.argv[1]
    certificate = sys.argv[sys.argv.index("--cert") + 1] if "--cert" in sys.argv else "good"
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"):
        os.environ.pop(name, None)
    if "--plain" in sys.argv:
        serve_plain(folder)
    else:
        make_certificates(folder)
        server = Server(("127.0.0.1", 0), Handler)
        server.lock = threading.Lock()
        port = server.server_address[1]
        server.log = os.path.join(folder, f"requests-{port}.jsonl")
        server.connections = os.path.join(folder, f"connections-{port}.log")
        open(server.log, "w").close()
        open(server.connections, "w").close()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, f"{certificate}.pem"), os.path.join(folder, f"{certificate}.key"))
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        print(port, flush=True)
    # Stops when the test closes standard input, or by itself.
    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    done.wait(LIFETIME)


if __name__ == "__main__":
    main()
