#!/usr/bin/env python3
"""A track database server on the loopback for tests: answers queries and
reads the way MODE says, logs every request line to LOG, and prints its
port on the first line of its output.

    cddb_stub.py MODE LOG
"""
import http.server
import sys

MODE, LOG = sys.argv[1], sys.argv[2]
ENTRY = ("210 rock 15021a03 CD database entry follows (until terminating `.')\r\n# xmcd\r\nDISCID=15021a03\r\n"
         "DTITLE=Artist / Alb\r\nDTITLE=um\r\nDYEAR=1999\r\nDGENRE=Rock\r\nTTITLE0=First\r\nTTITLE1=A/B: C?\r\n"
         "TTITLE2=\r\n.\r\n")
# Titles of their own artists, "Artist / Title", for the tracks of a sampler.
SAMPLER = ENTRY.replace("TTITLE1=A/B: C?", "TTITLE1=Guest / Second")
QUERIES = {
    "exact": "200 rock 15021a03 Artist / Album\r\n",
    "none": "202 No match for disc ID 15021a03.\r\n",
    "several": ("211 Found inexact matches, list follows (until terminating `.')\r\nrock 15021a03 Artist / One\r\n"
                "jazz 15021a03 Artist / Two\r\nblues 15021a03 Artist / Three\r\n.\r\n"),
    "category": "200 ../x 15021a03 Artist / Album\r\n",
    "identifier": "200 rock 15021a\r\nX: 03 Artist / Album\r\n",
    "sampler": "200 rock 15021a03 Artist / Album\r\n",
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *arguments):
        pass

    def do_GET(self):
        with open(LOG, "a") as log:
            log.write(self.requestline + "\n")
        if MODE == "huge":
            self.send_response(200)
            self.send_header("Content-Length", str(50 * 1024 * 1024))
            self.end_headers()
            block = b"200 rock 15021a03 " + b"A" * (1024 * 1024 - 18)
            try:
                for _ in range(50):
                    self.wfile.write(block)
            except OSError:
                pass
            return
        entry = SAMPLER if MODE == "sampler" else ENTRY
        body = entry if "cddb+read" in self.path else QUERIES.get(MODE, "")
        if MODE == "length0":
            body = "200 rock 15021a\r\nX: 03 Artist / Album\r\n"
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", "0" if MODE == "length0" else str(len(body)))
        self.end_headers()
        self.wfile.write(body.encode())


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
