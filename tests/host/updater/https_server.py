# A small HTTPS server for the updater tests. It answers every GET from
# routes.json in its folder ({status, body?, file?, repeat?, content_length?,
# location?, delay?, pieces?, every?, stall_after?}) (re-read on each request)
# and appends each request's path and headers to requests.jsonl there.
#   repeat: the body is `body` this many times over;
#   delay: seconds to wait before answering at all;
#   pieces, every: the body goes out in that many pieces, `every` seconds apart;
#   stall_after: after that many bytes of the body nothing more is sent.
#   usage: python3 https_server.py <folder> <cert.pem> <key.pem>
# Prints the port it listens on, then serves until killed.
import http.server
import json
import os
import ssl
import sys
import time

folder, cert, key = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    # HTTP/1.0: a body without Content-Length ends when the connection closes.
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        try:
            self.answer()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up, as the tests of limits want it to

    def answer(self):
        with open(os.path.join(folder, "requests.jsonl"), "a") as log:
            log.write(json.dumps({"path": self.path, "headers": {k.lower(): v for k, v in self.headers.items()}}) + "\n")
        with open(os.path.join(folder, "routes.json")) as f:
            routes = json.load(f)
        route = routes.get(self.path, {"status": 404})
        status = route["status"]
        body = b""
        if "body" in route:
            body = route["body"].encode() * route.get("repeat", 1)
        if "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
        time.sleep(route.get("delay", 0))
        self.send_response(status)
        if "location" in route:
            self.send_header("Location", route["location"])
        # content_length: true (the body's), false (none) or a number to announce.
        length = route.get("content_length", True)
        if status != 204 and length is not False:
            self.send_header("Content-Length", str(len(body) if length is True else length))
        self.end_headers()
        if status == 204:
            return
        if "stall_after" in route:
            self.wfile.write(body[: route["stall_after"]])
            self.wfile.flush()
            time.sleep(3600)
        pieces = route.get("pieces", 1)
        size = -(-len(body) // pieces)
        for i in range(pieces):
            if i:
                time.sleep(route.get("every", 0))
            self.wfile.write(body[i * size : (i + 1) * size])
            self.wfile.flush()

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
