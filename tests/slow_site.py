# slow_site.py SITE: a proxy on 127.0.0.1 (its port the first line of output) in front of SITE
# that passes every request on, ranges included, writes SITE's address in pages as its own, and
# sends other replies slowly, 2 KiB every 50 ms, so that a download can be stopped mid-file.
import http.server
import sys
import time
import urllib.error
import urllib.request

site = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        request = urllib.request.Request(site + self.path)
        if "Range" in self.headers:
            request.add_header("Range", self.headers["Range"])
        try:
            reply = urllib.request.urlopen(request)
        except urllib.error.HTTPError as error:
            reply = error
        body = reply.read()
        page = self.path.startswith("/download.php")
        if page:
            own = "http://127.0.0.1:%d" % self.server.server_address[1]
            body = body.replace(site.encode(), own.encode())
        self.send_response(reply.status)
        for name in ("Content-Type", "Content-Range", "Accept-Ranges"):
            if reply.headers.get(name):
                self.send_header(name, reply.headers[name])
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        for start in range(0, len(body), len(body) if page else 2048):
            self.wfile.write(body[start:start + 2048 if not page else len(body)])
            self.wfile.flush()
            if not page:
                time.sleep(0.05)

    def log_message(self, *arguments):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
