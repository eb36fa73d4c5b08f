#!/usr/bin/env python3
"""Serves a built or published page folder on this machine, with the
headers a page's <meta> policy cannot give: frame-ancestors 'self' (and the
older X-Frame-Options), so that no other site can show the page in a frame.

  scripts/serve-web.py FOLDER [PORT]   (PORT 0: any free port)

Prints the address it serves, then serves until stopped."""
import functools
import http.server
import sys


class PageHandler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header('Content-Security-Policy', "frame-ancestors 'self'")
        self.send_header('X-Frame-Options', 'SAMEORIGIN')
        super().end_headers()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit('usage: serve-web.py FOLDER [PORT]')
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8080
    handler = functools.partial(PageHandler, directory=sys.argv[1])
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
    print('http://127.0.0.1:%d/' % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
