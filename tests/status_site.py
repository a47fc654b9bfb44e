# status_site.py ANSWER...: for each ANSWER an HTTP server on 127.0.0.1 (their ports the first
# lines of output, in order) that answers every GET with it: a status line's code and reason
# ("404 Not Found") and a short page about it, or "oversized", 200 OK and a page without a length
# that runs past the 16 MiB the program reads of a page.
import http.server
import sys
import threading


def handler(answer):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            if answer == "oversized":
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                piece = b"<p>" + b"x" * 65536 + b"</p>\n"
                try:
                    for _ in range(17 * 1024 * 1024 // len(piece) + 1):
                        self.wfile.write(piece)
                except OSError:
                    pass  # the program gave up at its bound
                return
            status, reason = answer.split(" ", 1)
            body = ("<html><body><h1>%s</h1></body></html>\n" % answer).encode()
            self.send_response(int(status), reason)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *arguments):
            pass

    return Handler


servers = [http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler(a)) for a in sys.argv[1:]]
for server in servers:
    print(server.server_address[1], flush=True)
for server in servers[1:]:
    threading.Thread(target=server.serve_forever, daemon=True).start()
servers[0].serve_forever()
