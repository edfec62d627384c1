#!/usr/bin/python3
"""Serves a folder on 127.0.0.1 at the first free port from 8000 and prints its address.

--redirect-index answers every FOLDER/index.html with a redirect to FOLDER/, as
several static hosts do, to try the page behind such a host. --log FILE
appends the path of each file asked for to FILE, to see what a page fetches.
--vary HEADER sends "Vary: HEADER" with every answer, as hosts that negotiate
content (or their CDNs) do.

Usage: scripts/serve_web.py FOLDER [--first-port N] [--redirect-index] [--log FILE] [--vary HEADER]
"""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    # Browsers compile WebAssembly while it downloads only when it comes as such.
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".js": "text/javascript", ".webmanifest": "application/manifest+json"}

    redirect_index = False
    log = None
    vary = None

    def log_message(self, *args):
        pass

    # A page in a sandboxed frame has no origin of its own: its scripts, its
    # WebAssembly and its font are cross-origin fetches there.
    def end_headers(self):
        self.send_header("Access-Control-Allow-Origin", "*")
        if self.vary:
            self.send_header("Vary", self.vary)
        super().end_headers()

    def do_GET(self):
        path, query = (self.path.split("?", 1) + [""])[:2]
        if self.log:
            with open(self.log, "a") as log:
                log.write(path + "\n")
        if self.redirect_index and path.endswith("/index.html"):
            self.send_response(301)
            self.send_header("Location", path[:-len("index.html")] + ("?" + query if query else ""))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()


class Server(http.server.ThreadingHTTPServer):
    # A browser that gives up a download (a page closed mid-way) is no fault of the server's.
    def handle_error(self, request, client_address):
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--first-port", type=int, default=8000)
    parser.add_argument("--redirect-index", action="store_true")
    parser.add_argument("--log")
    parser.add_argument("--vary")
    options = parser.parse_args()
    Handler.redirect_index = options.redirect_index
    Handler.log = options.log
    Handler.vary = options.vary
    handler = functools.partial(Handler, directory=options.folder)
    for port in range(options.first_port, options.first_port + 100):
        try:
            server = Server(("127.0.0.1", port), handler)
            break
        except OSError:
            continue
    else:
        sys.exit("serve_web: no free port from %d" % options.first_port)
    print("http://127.0.0.1:%d/index.html" % port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
