# slow_site.py SITE [UPSTREAM-FILE]: a proxy on 127.0.0.1 (its port the first line of output) in
# front of SITE that passes every request on, ranges and their conditions included, writes SITE's
# address in pages as its own, and sends other replies slowly, 2 KiB every 50 ms, so that a
# download can be stopped mid-file. While UPSTREAM-FILE exists, the address it holds stands in
# for SITE behind the same port (a site that replaced its files), "page" there answers every
# archive with a login page, and "file PATH" answers every archive with that file's bytes.
import http.server
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

site = sys.argv[1]
upstream_file = sys.argv[2] if len(sys.argv) > 2 else None


def upstream():
    try:
        with open(upstream_file) as f:
            return f.read().strip()
    except (OSError, TypeError):
        return site


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        origin = upstream()
        # The downloader escapes every byte of the archive's path.
        if origin == "page" and urllib.parse.unquote(self.path).startswith("/files/"):
            body = b"<html><body>please log in</body></html>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if origin.startswith("file ") and urllib.parse.unquote(self.path).startswith("/files/"):
            with open(origin[len("file "):], "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if origin == "page" or origin.startswith("file "):
            origin = site
        request = urllib.request.Request(origin + self.path)
        for name in ("Range", "If-Range"):
            if name in self.headers:
                request.add_header(name, self.headers[name])
        try:
            reply = urllib.request.urlopen(request)
        except urllib.error.HTTPError as error:
            reply = error
        body = reply.read()
        page = self.path.startswith("/download.php")
        if page:
            own = "http://127.0.0.1:%d" % self.server.server_address[1]
            body = body.replace(origin.encode(), own.encode())
        self.send_response(reply.status)
        for name in ("Content-Type", "Content-Range", "Accept-Ranges", "ETag"):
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
