/*
 * Exercises page, picture and request-URL fetching against local scripted servers. It checks the
 * bytes a request puts on the wire (request line, header block, body, proxy form). It checks how a
 * reply becomes a WebResponse or FetchedPage (page text, head, cookies, charset conversion,
 * status) and how each failure maps to a numbered status text. Most cases make a fresh
 * ScriptedServer so each sees exactly one request, and run() gives each request its own Session
 * with the limits asked for. Later tests cover a session's pending-message callback, abandonment,
 * limits and request log, and time bounds against servers that trickle, stall or oversend.
 */
#include "net/page_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/picture_fetch.h"
#include "net/request_url.h"
#include "net/session.h"
#include "support/scoped_environment.h"
#include "support/scripted_server.h"
#include "text/gbk_text.h"

namespace lorevane::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::http_reply;
using testing::Reply;
using testing::ScriptedServer;

// The five header lines a request sends by default after its Host line, in this order. Several
// cases compare whole requests against it, so a change to the defaults must change it too.
const std::string default_block =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n"
    "Cache-Control: no-cache\r\n";

// The request through a session of its own with `limits`.
WebResponse run(const WebRequest& call, const TransferLimits& limits = {}) {
    // A new Session per call means the limits set here govern this one request and nothing carries
    // over from an earlier case.
    Session session;
    session.set_limits(limits);
    return web_request(session, call);
}

// Copies the raw body bytes into a string so they compare with expected text, NUL bytes included.
std::string text_of(const text::Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// http_reply adds a Content-Length for the body, as the redirect test's expected head
// ("Content-Length: 5" for "final") shows.
Reply ok_reply(const std::string& body = "ok") {
    return http_reply("HTTP/1.1 200 OK", {}, body);
}

// Limits short enough that a test waits out a time-out in a moment, long enough that a server
// which keeps sending is never taken for a silent one.
const TransferLimits short_limits{.connect = 2s, .idle = 500ms, .deadline = 1500ms};

// One server and one session shared within a test; tests that need one request per case make fresh
// servers instead.
class PageFetchTest : public ::testing::Test {
  protected:
    // The one request the server saw.
    std::string only_request() const {
        // Fails the test when the server saw other than one request, and returns an empty string
        // rather than read from an empty list.
        const std::vector<std::string> requests = server.requests();
        EXPECT_EQ(requests.size(), 1U);
        return requests.empty() ? std::string() : requests.front();
    }
    // The server listens on a port chosen at run time, so the Host line has to be built from
    // port().
    std::string host_line() const {
        return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    }

    ScriptedServer server;
    Session session;
};

// With no WebRequest fields set, the request is only the request line, Host, the default block and
// the empty line that ends the head.
TEST_F(PageFetchTest, DefaultRequestIsExactlyTheDefaultBlock) {
    server.add_reply(ok_reply("page"));
    EXPECT_EQ(fetch_page_text(session, server.url("/")), "page");
    EXPECT_EQ(only_request(), "GET / HTTP/1.1\r\n" + host_line() + default_block + "\r\n");
}

TEST_F(PageFetchTest, RequestTargets) {
    struct Case {
        std::string target;  // what follows the host in the URL
        std::string request_line;
    };
    // Each target is appended to the server's address, and the request line shows how it was sent.
    // GBK text is percent-escaped as shown and an empty path becomes "/". A space or tab is
    // escaped, while an existing escape and even the malformed "%zz" pass unchanged. The "/../"
    // segment is not collapsed.
    const Case cases[] = {
        {text::gbk("/index.php?keyword=都市"),
         "GET /index.php?keyword=%E9%83%BD%E5%B8%82 HTTP/1.1"},
        {"", "GET / HTTP/1.1"},
        {"?keyword=a&page=2", "GET /?keyword=a&page=2 HTTP/1.1"},
        {"/a b?c=%41&d=%zz", "GET /a%20b?c=%41&d=%zz HTTP/1.1"},
        {"/x\ty", "GET /x%09y HTTP/1.1"},
        {"/a/../b", "GET /a/../b HTTP/1.1"},
    };
    for (const Case& c : cases) {
        ScriptedServer fresh;
        fresh.add_reply(ok_reply());
        // A fresh server per case makes requests[0] this case's request and nothing else.
        fetch_page_text(session, fresh.url(c.target));
        const std::vector<std::string> requests = fresh.requests();
        ASSERT_EQ(requests.size(), 1U) << c.target;
        EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), c.request_line);
    }
}

TEST_F(PageFetchTest, MethodTable) {
    struct Case {
        Method method;
        std::string request_start;
        bool form_type;
    };
    // Only POST adds a Content-Type line, and every method here still sends the default
    // Cache-Control line. The values 8 and -1 lie outside the eight methods and fall back to GET.
    const Case cases[] = {
        {Method::get, "GET / HTTP/1.1\r\n", false},
        {Method::post, "POST / HTTP/1.1\r\n", true},
        {Method::head, "HEAD / HTTP/1.1\r\n", false},
        {Method::put, "PUT / HTTP/1.1\r\n", false},
        {Method::options, "OPTIONS / HTTP/1.1\r\n", false},
        {Method::del, "DELETE / HTTP/1.1\r\n", false},
        {Method::trace, "TRACE / HTTP/1.1\r\n", false},
        {Method::connect, "CONNECT / HTTP/1.1\r\n", false},
        // Any index outside the table sends GET.
        {static_cast<Method>(8), "GET / HTTP/1.1\r\n", false},
        {static_cast<Method>(-1), "GET / HTTP/1.1\r\n", false},
    };
    for (const Case& c : cases) {
        ScriptedServer fresh;
        fresh.add_reply(ok_reply());
        const WebRequest call{.url = fresh.url(), .method = c.method};
        const WebResponse out = run(call);
        EXPECT_EQ(out.status_text, "200 OK") << c.request_start;
        const std::vector<std::string> requests = fresh.requests();
        ASSERT_EQ(requests.size(), 1U) << c.request_start;
        EXPECT_TRUE(requests[0].starts_with(c.request_start)) << requests[0];
        EXPECT_EQ(requests[0].find("Content-Type:") != std::string::npos, c.form_type)
            << requests[0];
        EXPECT_NE(requests[0].find("\r\nCache-Control: no-cache\r\n"), std::string::npos);
    }
}

TEST_F(PageFetchTest, BodyBytesWinOverBodyText) {
    struct Case {
        std::string post_text;
        text::Bytes post_bytes;
        std::string sent;
    };
    // When post_bytes is not empty it is sent in place of post_text. With neither, the POST
    // carries an empty body with Content-Length 0. No case sends an Expect line, so the server
    // never has to answer 100 Continue first.
    const Case cases[] = {
        {text::gbk("名=值"), {}, text::gbk("名=值")},
        {"text=1", {'b', '=', '2'}, "b=2"},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        ScriptedServer fresh;
        fresh.add_reply(ok_reply());
        run({.url = fresh.url(),
             .method = Method::post,
             .post_text = c.post_text,
             .post_bytes = c.post_bytes});
        const std::vector<std::string> requests = fresh.requests();
        ASSERT_EQ(requests.size(), 1U);
        const std::string& request = requests[0];
        // The body is whatever follows the blank line that ends the head.
        EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), c.sent);
        EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(c.sent.size()) + "\r\n"),
                  std::string::npos);
        EXPECT_EQ(request.find("Expect:"), std::string::npos);
    }
}

// The header lines after the Host line, as they arrive.
TEST_F(PageFetchTest, HeaderBlockRules) {
    struct Case {
        std::string name;
        WebRequest call;
        std::string headers;
    };
    // A caller's header replaces the default of the same name, whatever its case, and comes first.
    // Names are capitalised unless capitalize_names is false. "Connection: keep-alive" is dropped
    // but any other Connection value is sent. send_cookies becomes a trailing Cookie line, with or
    // without its own "Cookie:" name, and a caller's Cookie line wins over it. Basic credentials
    // appear only when both user_name and password are given.
    const Case cases[] = {
        {"lower-case user-agent replaces the default and is capitalised",
         {.extra_headers = "user-agent: Mine"},
         "User-Agent: Mine\r\n"
         "Accept: text/html, application/xhtml+xml, */*\r\n"
         "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\nCache-Control: no-cache\r\n"},
        {"another Accept-Language suppresses only that default",
         {.extra_headers = "Accept-Language: en"},
         "Accept-Language: en\r\n"
         "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
         "Accept: text/html, application/xhtml+xml, */*\r\n"
         "Accept-Encoding: gbk, GB2312\r\nCache-Control: no-cache\r\n"},
        {"keep-alive connection line is taken out",
         {.extra_headers = "Connection: keep-alive\r\nX-A: 1"},
         "X-A: 1\r\n" + default_block},
        {"other connection line is sent",
         {.extra_headers = "Connection: close"},
         "Connection: close\r\n" + default_block},
        {"cookie line from send_cookies",
         {.send_cookies = "a=1; b=2"},
         default_block + "Cookie: a=1; b=2\r\n"},
        {"send_cookies already holding the header name",
         {.send_cookies = "Cookie: z=9"},
         default_block + "Cookie: z=9\r\n"},
        {"cookie line of the caller wins",
         {.send_cookies = "a=1", .extra_headers = "Cookie: e=1"},
         "Cookie: e=1\r\n" + default_block},
        {"no defaults: nothing but the Host line", {.add_default_headers = false}, ""},
        {"names kept as given without capitalisation",
         {.extra_headers = "x-custom: 1", .add_default_headers = false, .capitalize_names = false},
         "x-custom: 1\r\n"},
        {"server credentials",
         {.user_name = "user", .password = "pass", .add_default_headers = false},
         "Authorization: Basic dXNlcjpwYXNz\r\n"},
        {"credentials need both parts", {.user_name = "user", .add_default_headers = false}, ""},
    };
    for (const Case& c : cases) {
        ScriptedServer fresh;
        fresh.add_reply(ok_reply());
        // The table leaves the URL out; each case gets its own fresh server's address.
        WebRequest call = c.call;
        call.url = fresh.url();
        run(call);
        const std::vector<std::string> requests = fresh.requests();
        ASSERT_EQ(requests.size(), 1U) << c.name;
        const std::string host = "Host: 127.0.0.1:" + std::to_string(fresh.port()) + "\r\n";
        // Only what follows the Host line is compared, which keeps the request line and Host out
        // of the table.
        const std::size_t after_host = requests[0].find(host);
        ASSERT_NE(after_host, std::string::npos) << c.name;
        EXPECT_EQ(requests[0].substr(after_host + host.size()), c.headers + "\r\n") << c.name;
    }
}

// With a proxy set, the connection goes to the proxy address (here the local server) and the
// request line carries the full URL. That is why the request succeeds although the .invalid host
// cannot be resolved.
TEST_F(PageFetchTest, ProxyGetsTheAbsoluteTargetAndItsCredentials) {
    server.add_reply(ok_reply("via proxy"));
    const std::string proxy = "127.0.0.1:" + std::to_string(server.port());
    const WebResponse out = run({.url = "http://lorevane.invalid/page?a=1",
                                 .proxy = proxy,
                                 .proxy_user = "pu",
                                 .proxy_password = "pp",
                                 .add_default_headers = false});
    EXPECT_EQ(out.page, "via proxy");
    const std::string request = only_request();
    EXPECT_TRUE(request.starts_with("GET http://lorevane.invalid/page?a=1 HTTP/1.1\r\n"))
        << request;
    // proxy_user and proxy_password travel as a Basic Proxy-Authorization line.
    EXPECT_NE(request.find("\r\nProxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos)
        << request;
}

// A page request goes direct whatever proxy the environment names: only its own proxy counts.
TEST_F(PageFetchTest, EnvironmentsProxyIsNotTaken) {
    // The environment names a forwarding proxy under both variable spellings; ScopedEnvironment
    // restores them when the test ends. A zero connection count shows the request ignored both.
    ScriptedServer proxy;
    proxy.set_handler(testing::forwarded);
    const testing::ScopedEnvironment named("http_proxy", proxy.url(""));
    const testing::ScopedEnvironment all("ALL_PROXY", proxy.url(""));
    server.add_reply(ok_reply("direct"));
    EXPECT_EQ(fetch_page_text(session, server.url()), "direct");
    EXPECT_EQ(proxy.connection_count(), 0);
}

TEST_F(PageFetchTest, ResponseHeadersCookiesAndLocation) {
    const std::string head =
        "HTTP/1.1 200 OK\r\n"
        "Set-Cookie: a=1; path=/\r\n"
        "Set-Cookie: b=2\r\n"
        "set-cookie: c=3\r\n"
        "LOCATION: /elsewhere\r\n"
        "Content-Length: 4\r\n"
        "\r\n";
    // The head's cookie lines yield their values before the first ';', attributes dropped; the
    // lower-case set-cookie line is not collected, while LOCATION is read whatever its case. With
    // update_cookies on, the new values come first and old names not overwritten follow ("a=0;
    // z=9" becomes "a=1; b=2; z=9"), and this replaces both cookie texts. With it off,
    // send_cookies comes back unchanged. Cookies the call already held in received_cookies stay
    // ahead of the new ones.
    struct Case {
        std::string name;
        WebRequest call;
        std::string send_after;
        std::string received_after;
    };
    const Case cases[] = {
        {"cookies collected", {}, "", "a=1; b=2"},
        {"merged into both", {.send_cookies = "a=0; z=9"}, "a=1; b=2; z=9", "a=1; b=2; z=9"},
        {"no merge asked",
         {.send_cookies = "a=0; z=9", .update_cookies = false},
         "a=0; z=9",
         "a=1; b=2"},
        {"held cookies kept apart", {.received_cookies = "x=0"}, "", "x=0; a=1; b=2"},
    };
    for (const Case& c : cases) {
        ScriptedServer fresh;
        fresh.add_reply({head + "body"});
        WebRequest call = c.call;
        call.url = fresh.url();
        const WebResponse out = run(call);
        EXPECT_EQ(out.page, "body") << c.name;
        // response_headers is the head exactly as it arrived, its closing blank line included.
        EXPECT_EQ(out.response_headers, head) << c.name;
        EXPECT_EQ(out.status_text, "200 OK") << c.name;
        EXPECT_EQ(out.redirect_location, "/elsewhere") << c.name;
        EXPECT_EQ(out.send_cookies, c.send_after) << c.name;
        EXPECT_EQ(out.received_cookies, c.received_after) << c.name;
    }
}

// Only the final head of the response, with CR LF line ends, makes the header text.
TEST_F(PageFetchTest, HeaderTextIsTheFinalHead) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
    const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        std::string name;
        std::string reply;
        std::string header_text;
    };
    // An interim 100 head is dropped, bare line feeds come back as CR LF, and a chunked reply's
    // trailer lines are not added to the head.
    const Case cases[] = {
        {"interim head first", "HTTP/1.1 100 Continue\r\n\r\n" + head + "ok", head},
        {"line feeds alone", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", head},
        {"trailer after the body", chunked_head + "2\r\nok\r\n0\r\nX-Trailer: t\r\n\r\n",
         chunked_head},
    };
    for (const Case& c : cases) {
        ScriptedServer fresh;
        fresh.add_reply({c.reply});
        const WebResponse out = run({.url = fresh.url()});
        EXPECT_EQ(out.page, "ok") << c.name;
        EXPECT_EQ(out.status_text, "200 OK") << c.name;
        EXPECT_EQ(out.response_headers, c.header_text) << c.name;
    }
}

// An empty first cookie still takes its place in the joined list, so the text begins with the
// separator.
TEST_F(PageFetchTest, EmptyFirstCookieValueLeavesLeadingSeparator) {
    server.add_reply(
        http_reply("HTTP/1.1 200 OK", {"Set-Cookie: ; path=/", "Set-Cookie: b=2"}, ""));
    EXPECT_EQ(run({.url = server.url()}).received_cookies, "; b=2");
}

// An error status still returns its body as the page; the status text is the code and reason from
// the status line.
TEST_F(PageFetchTest, ErrorStatusPageIsReturned) {
    server.add_reply(http_reply("HTTP/1.1 404 Not Found", {}, "missing"));
    const WebResponse out = run({.url = server.url()});
    EXPECT_EQ(out.page, "missing");
    EXPECT_EQ(out.status_text, "404 Not Found");
}

// page stops at the first NUL for use as text, while body_bytes keeps everything: 99 a's, a NUL
// and "after" give a 99-character page.
TEST_F(PageFetchTest, PageTextEndsAtFirstNul) {
    std::string body(99, 'a');
    body += '\0';
    body += "after";
    server.add_reply(http_reply("HTTP/1.1 200 OK", {}, body));
    const WebResponse out = run({.url = server.url()});
    EXPECT_EQ(out.page, std::string(99, 'a'));
    EXPECT_EQ(text_of(out.body_bytes), body);
}

TEST_F(PageFetchTest, DeclaredCharsetIsConvertedWithinFirst1024Bytes) {
    const std::string utf8_text = "<p>都市 中文</p>";
    const std::string big5_text = "<p>\xA4\xA4\xA4\xE5</p>";
    // The filler comment is over 1100 bytes, so a meta tag placed after it lies beyond the first
    // 1024 bytes of the body.
    const std::string filler = "<!--" + std::string(1100, '-') + "-->";
    struct Case {
        std::string name;
        std::string body;
        std::string page;
    };
    const std::string utf8_early = "<html><head><meta charset=\"utf-8\">" + filler + utf8_text;
    const std::string utf8_late = "<html><head>" + filler + "<meta charset=\"utf-8\">" + utf8_text;
    const std::string big5_early =
        "<html><meta http-equiv=Content-Type content=\"text/html; charset=big5\">" + big5_text;
    const std::string big5_late = "<html>" + filler + "<META CHARSET=big5>" + big5_text;
    const std::string gbk_page = "<meta charset=gbk>" + text::gbk("中文");
    // A byte pair GBK has no character for survives only when the page is not converted.
    const std::string gbk_capitals = "<META CHARSET=GBK>" + text::gbk("中文") + "\xFF\xFF";
    const std::string utf8_split =
        "<meta\r\n  http-equiv=Content-Type\r\n  content=\"text/html; "
        "charset=utf-8\">" +
        utf8_text;
    const std::string unknown = "<meta charset=x-nothing-known>\xA4\xA4";
    // A charset declared within the first 1024 bytes converts the page to GBK. One seen only after
    // the filler leaves the page as sent, as do a GBK declaration and an unknown charset. The meta
    // tag may span several lines and attribute forms, and body_bytes keeps the raw body in every
    // case.
    const Case cases[] = {
        {"utf-8 early", utf8_early, text::to_gbk(utf8_early)},
        {"utf-8 after 1024", utf8_late, utf8_late},
        {"big5 early", big5_early,
         "<html><meta http-equiv=Content-Type content=\"text/html; charset=big5\"><p>" +
             text::gbk("中文") + "</p>"},
        {"big5 after 1024", big5_late, big5_late},
        {"gbk declared", gbk_page, gbk_page},
        {"GBK in capitals", gbk_capitals, gbk_capitals},
        {"a meta tag over several lines", utf8_split, text::to_gbk(utf8_split)},
        {"unknown charset", unknown, unknown},
    };
    for (const Case& c : cases) {
        ScriptedServer fresh;
        fresh.add_reply(http_reply("HTTP/1.1 200 OK", {"Content-Type: text/html"}, c.body));
        const WebResponse out = run({.url = fresh.url()});
        EXPECT_EQ(out.page, c.page) << c.name;
        EXPECT_EQ(text_of(out.body_bytes), c.body) << c.name;
    }
}

TEST_F(PageFetchTest, UnparsableUrlFailsWithoutTraffic) {
    // Each fails as 701 before any connection: another scheme, no scheme, no host, an empty
    // string, and a port above 65535.
    const std::string urls[] = {
        "ftp://127.0.0.1:" + std::to_string(server.port()) + "/",
        "127.0.0.1:" + std::to_string(server.port()) + "/",
        "http://",
        "",
        "http://127.0.0.1:99999/",
    };
    for (const std::string& url : urls) {
        const WebResponse out = run({.url = url});
        EXPECT_EQ(out.page, "") << url;
        EXPECT_EQ(out.status_text, text::gbk("701 解析URL地址失败!")) << url;
        EXPECT_EQ(out.response_headers, "") << url;
    }
    // Two of the URLs name the fixture server's port, and it must still see no connection at all.
    EXPECT_EQ(server.connection_count(), 0);
}

TEST(PageFetchFailureTest, RefusedConnectionIsASendFailure) {
    // closed_port() names a port with nothing listening, so the connection is refused and the
    // failure is 711, with empty page and head.
    const WebResponse out =
        run({.url = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/"});
    EXPECT_EQ(out.page, "");
    EXPECT_EQ(out.status_text, text::gbk("711 发送请求失败!"));
    EXPECT_EQ(out.response_headers, "");
    // libcurl's own words say what the number cannot: here, that nothing took the connection.
    EXPECT_NE(out.error_text.find("connect"), std::string::npos) << out.error_text;
}

TEST(PageFetchFailureTest, MissingResponseHeadIsANoResponseFailure) {
    struct Case {
        std::string name;
        Reply reply;
        Method method;
    };
    // Every case ends as 712 with no page and no head, yet the server did see the request; for
    // POST the body went out before the silence. short_limits keeps the silent cases to about the
    // idle limit.
    const Case cases[] = {
        {"silent server", testing::silence(), Method::get},
        {"silent server after a body was sent", testing::silence(), Method::post},
        {"connection closed unanswered", {"", Reply::After::close}, Method::get},
        {"head cut before its end",
         {"HTTP/1.1 200 OK\r\nContent-Le", Reply::After::close},
         Method::get},
    };
    for (const Case& c : cases) {
        ScriptedServer server;
        server.add_reply(c.reply);
        const WebResponse out =
            run({.url = server.url(), .method = c.method, .post_text = "x=1"}, short_limits);
        EXPECT_EQ(out.page, "") << c.name;
        EXPECT_EQ(out.status_text, text::gbk("712 服务器未响应!")) << c.name;
        EXPECT_EQ(out.response_headers, "") << c.name;
        EXPECT_EQ(server.requests().size(), 1U) << c.name;
    }
}

TEST(PageFetchFailureTest, BodyBrokenOffKeepsTheReadFailure) {
    const std::string head = "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 100\r\n\r\n";
    const std::string chunked_head =
        "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        std::string name;
        Reply reply;
        std::string header_text;
        std::string page;
    };
    // Once a head has arrived, a body cut short by a close, by silence past the idle limit, or
    // inside a chunk fails as 713. What came is kept: the bytes so far as page and body_bytes, the
    // head, and its cookie. In the chunked case "hello" plus the "wor" of the cut chunk give
    // "hellowor".
    const Case cases[] = {
        {"closed mid-body",
         {head + std::string(40, 'x'), Reply::After::close},
         head,
         std::string(40, 'x')},
        {"silent mid-body",
         {head + std::string(40, 'x'), Reply::After::hold},
         head,
         std::string(40, 'x')},
        {"closed mid-chunk",
         {chunked_head + "5\r\nhello\r\n9\r\nwor", Reply::After::close},
         chunked_head,
         "hellowor"},
    };
    for (const Case& c : cases) {
        ScriptedServer server;
        server.add_reply(c.reply);
        const WebResponse out = run({.url = server.url()}, short_limits);
        EXPECT_EQ(out.status_text, text::gbk("713 读取数据失败!")) << c.name;
        EXPECT_EQ(out.page, c.page) << c.name;
        EXPECT_EQ(text_of(out.body_bytes), c.page) << c.name;
        EXPECT_EQ(out.response_headers, c.header_text) << c.name;
        EXPECT_EQ(out.received_cookies, "a=1") << c.name;
    }
}

// A site that answers, whatever it answers, was reached; only a fetch that brought back no page
// because of its failure was not. The status is the one of the head that came, if one did.
TEST(FetchPageTest, UnreachableOnlyWhenNoPageCameBack) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
    const std::string missing_head = "HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\n";
    struct Case {
        std::string name;
        std::optional<Reply> reply;  // none: nothing listens
        std::optional<RequestFailure> failure;
        std::string text;
        bool unreachable;
        int status;
        std::string status_text;
    };
    // unreachable() is true only where a failure left no page text: refused, closed unanswered, or
    // a head with no body byte. A body broken off after "xx" counts as reached, keeps the head's
    // status (even 404) and records a read failure. error_text is empty exactly when there is no
    // failure.
    const Case cases[] = {
        {"page", ok_reply("ok"), std::nullopt, "ok", false, 200, "200 OK"},
        {"error page", http_reply("HTTP/1.1 500 Internal Server Error", {}, "broken"), std::nullopt,
         "broken", false, 500, "500 Internal Server Error"},
        {"empty page", ok_reply(""), std::nullopt, "", false, 200, "200 OK"},
        {"connection refused", std::nullopt, RequestFailure::send, "", true, 0, ""},
        {"closed unanswered", Reply{"", Reply::After::close}, RequestFailure::no_response, "", true,
         0, ""},
        {"body broken off", Reply{head + "xx", Reply::After::close}, RequestFailure::read, "xx",
         false, 200, "200 OK"},
        {"error page broken off", Reply{missing_head + "xx", Reply::After::close},
         RequestFailure::read, "xx", false, 404, "404 Not Found"},
        {"body broken off before its first byte", Reply{head, Reply::After::close},
         RequestFailure::read, "", true, 200, "200 OK"},
    };
    // One session serves every case, so each failure must leave it able to run the next case.
    Session session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        if (c.reply) server.add_reply(*c.reply);
        const FetchedPage page = fetch_page(
            session, c.reply ? server.url()
                             : "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/");
        EXPECT_EQ(page.text, c.text);
        EXPECT_EQ(page.failure, c.failure);
        EXPECT_EQ(page.error_text.empty(), !c.failure.has_value()) << page.error_text;
        EXPECT_EQ(page.unreachable(), c.unreachable);
        EXPECT_EQ(page.status, c.status);
        EXPECT_EQ(page.status_text, c.status_text);
    }
}

// The request's own time-out, in whole seconds, takes the place of the connect and idle limits.
TEST(PageFetchFailureTest, RequestsTimeOutReplacesTheLimits) {
    // The head comes at once and the four body bytes 600 ms later, beyond the 200 ms idle limit.
    Reply late{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", Reply::After::close};
    late.later = {{600ms, "late"}};
    struct Case {
        int timeout_seconds;
        std::string page;
        std::string status_text;
    };
    // A timeout_seconds of 0 keeps the session's 200 ms limits, so the wait fails as 713. A value
    // of 1 replaces them with one second, so the late body arrives.
    const Case cases[] = {
        {0, "", "713 读取数据失败!"},
        {1, "late", "200 OK"},
    };
    for (const Case& c : cases) {
        ScriptedServer server;
        server.add_reply(late);
        const WebResponse out = run({.url = server.url(), .timeout_seconds = c.timeout_seconds},
                                    {.connect = 200ms, .idle = 200ms});
        EXPECT_EQ(out.page, c.page) << c.timeout_seconds;
        EXPECT_EQ(out.status_text, text::gbk(c.status_text)) << c.timeout_seconds;
    }
}

// Only the final response is read: its page, status and head, with no redirect location. The
// cookie set by the 302 does not reach received_cookies, and the second request asks for the
// Location path.
TEST_F(PageFetchTest, RedirectIsFollowedAndOnlyTheLastResponseIsRead) {
    server.add_reply(
        http_reply("HTTP/1.1 302 Found", {"Location: /next", "Set-Cookie: first=1"}, "moved"));
    server.add_reply(http_reply("HTTP/1.1 200 OK", {}, "final"));
    const WebResponse out = run({.url = server.url("/start")});
    EXPECT_EQ(out.page, "final");
    EXPECT_EQ(out.status_text, "200 OK");
    EXPECT_EQ(out.redirect_location, "");
    EXPECT_EQ(out.received_cookies, "");
    EXPECT_EQ(out.response_headers, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_TRUE(requests[1].starts_with("GET /next HTTP/1.1\r\n"));
}

// With no_redirect the 302 itself comes back, with its body and Location, after a single request.
TEST_F(PageFetchTest, RedirectNotFollowedWhenAsked) {
    server.add_reply(http_reply("HTTP/1.1 302 Found", {"Location: /next"}, "moved"));
    const WebResponse out = run({.url = server.url("/start"), .no_redirect = true});
    EXPECT_EQ(out.page, "moved");
    EXPECT_EQ(out.status_text, "302 Found");
    EXPECT_EQ(out.redirect_location, "/next");
    EXPECT_EQ(server.requests().size(), 1U);
}

// Every request is answered with another redirect; the chain ends as 712 with no page rather than
// running on.
TEST_F(PageFetchTest, EndlessRedirectsFailAsNoResponse) {
    server.set_handler([](const std::string&) {
        return http_reply("HTTP/1.1 302 Found", {"Location: /again"}, "");
    });
    const WebResponse out = run({.url = server.url()});
    EXPECT_EQ(out.page, "");
    EXPECT_EQ(out.status_text, text::gbk("712 服务器未响应!"));
}

TEST_F(PageFetchTest, PendingMessagesRunAfterEachHeaderLineAndTheCharsetTest) {
    int runs = 0;
    // Counts each run of pending messages; returning true lets the exchange continue.
    Session counted([&runs] {
        ++runs;
        return true;
    });
    server.add_reply(http_reply("HTTP/1.1 200 OK", {"X-A: 1"}, "<html>"));
    fetch_page_text(counted, server.url());
    // Four lines (status, X-A, Content-Length, the empty line), the charset test, the end; and
    // any that ran while the exchange waited for bytes.
    EXPECT_GE(runs, 6);
}

// Servers that misbehave: each row must end with its failure, well within its bound on time,
// whatever the server does. The rows run side by side, since several wait out the deadline.
TEST(MisbehavingServerTest, EveryRequestIsBounded) {
    // The 17 MiB body lies past the 16 MiB page cap the error text names, and 9 MiB lies past the
    // picture cap, as the picture rows' names say.
    const std::string big_head = "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n";
    const std::string seventeen_mib(17 * 1024 * 1024, 'x');
    const std::string nine_mib(9 * 1024 * 1024, 'x');
    struct Case {
        std::string name;
        Reply reply;
        bool picture;
        std::string failure;  // the page fetch's status text; a picture only comes back empty
        std::chrono::seconds bound;
        // The page fetch's words on it, where they do not depend on which bound of time struck
        // first; a size bound's must not read like a disk that is full.
        std::optional<std::string> error_text = std::nullopt;
    };
    // A trickle of 100 bytes 100 ms apart would outlast its 5 s bound, so only short_limits' 1500
    // ms deadline can end it in time. Header lines sent 200 ms apart never finish the head, so
    // that row fails as 712 rather than 713. Over-cap rows must fail on size within 10 s whether
    // or not a length was declared.
    const std::vector<Case> cases = {
        {"body trickled a byte at a time under a large length",
         testing::trickle(big_head, "x", 100, 100ms), false, "713 读取数据失败!", 5s},
        {"a header line at a time",
         testing::trickle("HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n", 50, 200ms), false,
         "712 服务器未响应!", 5s},
        {"body over the cap with its length", http_reply("HTTP/1.1 200 OK", {}, seventeen_mib),
         false, "713 读取数据失败!", 10s, "the reply is larger than 16 MiB"},
        {"body over the cap without a length",
         {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + seventeen_mib, Reply::After::close},
         false,
         "713 读取数据失败!",
         10s,
         "the reply is larger than 16 MiB"},
        {"picture over its cap with its length", http_reply("HTTP/1.1 200 OK", {}, nine_mib), true,
         "", 10s},
        {"picture over its cap without a length",
         {"HTTP/1.0 200 OK\r\n\r\n" + nine_mib, Reply::After::close},
         true,
         "",
         10s},
        {"picture trickled three bytes at a time", testing::trickle(big_head, "xyz", 100, 100ms),
         true, "", 5s},
    };
    struct Outcome {
        std::string page;
        std::string status_text;
        std::string error_text;
        std::size_t picture_size = 0;
        Clock::duration took{};
    };
    // Each server sits behind a unique_ptr so its address holds while the vector grows. outcomes
    // is declared later and so destroyed first, and std::async futures wait for their tasks when
    // destroyed.
    std::vector<std::unique_ptr<ScriptedServer>> servers;
    std::vector<std::future<Outcome>> outcomes;
    for (const Case& c : cases) {
        servers.push_back(std::make_unique<ScriptedServer>());
        servers.back()->add_reply(c.reply);
        const std::string url = servers.back()->url();
        // Each row runs on its own thread with its own Session, so the deadline waits overlap and
        // the test takes about as long as its slowest row.
        outcomes.push_back(std::async(std::launch::async, [url, picture = c.picture] {
            Outcome out;
            Session session;
            session.set_limits(short_limits);
            const Clock::time_point start = Clock::now();
            if (picture) {
                out.picture_size = fetch_picture(session, url).size();
            } else {
                const WebResponse response = web_request(session, {.url = url});
                out.page = response.page;
                out.status_text = response.status_text;
                out.error_text = response.error_text;
            }
            out.took = Clock::now() - start;
            return out;
        }));
    }
    // get() waits for each row in case order; the times were measured inside the threads, so
    // waiting here does not add to them.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Outcome out = outcomes[i].get();
        EXPECT_EQ(out.page, "") << c.name;
        EXPECT_EQ(out.status_text, text::gbk(c.failure)) << c.name;
        if (c.error_text) {
            EXPECT_EQ(out.error_text, *c.error_text) << c.name;
        }
        // Page rows never set picture_size, so this check bites only for picture rows, whose
        // failure text is empty.
        EXPECT_EQ(out.picture_size, 0U) << c.name;
        EXPECT_LT(out.took, c.bound) << c.name;
    }
}

// A picture is the body of a successful reply, after redirects; the body of an error reply is a
// page about the error, never the picture, so that nobody saves or shows it as one.
TEST(PictureFetchTest, OnlyASuccessfulReplyGivesAPicture) {
    // Only a final 200 reply gives a picture, even after a redirect; an error body, direct or
    // after a redirect, comes back as no bytes.
    const struct {
        std::string name;
        std::vector<Reply> replies;
        std::string picture;
    } cases[] = {
        {"200", {http_reply("HTTP/1.0 200 OK", {}, "png")}, "png"},
        {"redirected",
         {http_reply("HTTP/1.0 302 Found", {"Location: /b.png"}, "moved"),
          http_reply("HTTP/1.0 200 OK", {}, "png")},
         "png"},
        {"404 page", {http_reply("HTTP/1.0 404 Not Found", {}, "<html>missing</html>")}, ""},
        {"500 page", {http_reply("HTTP/1.0 500 Internal Server Error", {}, "broken")}, ""},
        {"redirected to a 404",
         {http_reply("HTTP/1.0 302 Found", {"Location: /b.png"}, "moved"),
          http_reply("HTTP/1.0 404 Not Found", {}, "missing")},
         ""},
    };
    for (const auto& c : cases) {
        ScriptedServer server;
        for (const Reply& reply : c.replies) server.add_reply(reply);
        Session session;
        EXPECT_EQ(fetch_picture(session, server.url("/a.png")),
                  text::Bytes(c.picture.begin(), c.picture.end()))
            << c.name;
    }
}

// Abandoning a session (the window program does it as it ends) fails its exchange under way at
// once and every later one without a connection; another session, running at the same time or
// made afterwards, goes on as if nothing happened.
TEST(SessionTest, AbandonEndsThatSessionsTransfersAndNoOthers) {
    // The abandoned site sends one byte a second under a 1000-byte length; the other site sends
    // three bytes 200 ms apart, then serves a second reply.
    ScriptedServer abandoned_site;
    abandoned_site.add_reply(
        testing::trickle("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", "x", 100, 1s));
    ScriptedServer other_site;
    other_site.add_reply(
        testing::trickle("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", "k", 3, 200ms));
    other_site.add_reply(ok_reply("again"));
    ScriptedServer later_site;
    later_site.add_reply(ok_reply());

    Session ending;
    Session going;
    const Clock::time_point start = Clock::now();
    auto ended = std::async(std::launch::async, [&] {
        const WebResponse out = web_request(ending, {.url = abandoned_site.url()});
        return std::pair(out, Clock::now() - start);
    });
    auto other =
        std::async(std::launch::async, [&] { return fetch_page_text(going, other_site.url()); });
    // Abandon comes 300 ms in, while both exchanges are under way. The abandoned one must end as
    // 713 in under a second from the start, and the other still gets all three bytes.
    std::this_thread::sleep_for(300ms);
    ending.abandon();

    const auto [out, took] = ended.get();
    EXPECT_LT(took, 1s);
    EXPECT_EQ(out.page, "");
    EXPECT_EQ(out.status_text, text::gbk("713 读取数据失败!"));
    EXPECT_EQ(other.get(), "kkk");
    EXPECT_TRUE(ending.abandoned());
    EXPECT_FALSE(going.abandoned());

    // After abandon, the session fails a new request as a send failure without connecting, while
    // the other session and a fresh one still fetch.
    EXPECT_EQ(fetch_page(ending, later_site.url()).failure, RequestFailure::send);
    EXPECT_EQ(later_site.connection_count(), 0);
    EXPECT_EQ(fetch_page_text(going, other_site.url()), "again");
    Session fresh;
    EXPECT_EQ(fetch_page_text(fresh, later_site.url()), "ok");
}

// The waiter's false abandons the session, as a command line's does on Ctrl-C.
TEST(SessionTest, WaiterThatSaysStopAbandons) {
    ScriptedServer server;
    server.add_reply(
        testing::trickle("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", "x", 100, 1s));
    const Clock::time_point start = Clock::now();
    // The waiter turns false 200 ms in, and the fetch then stops well before a second has passed,
    // leaving no page and the session abandoned.
    Session session([start] { return Clock::now() - start < 200ms; });
    const FetchedPage page = fetch_page(session, server.url());
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(page.unreachable());
    EXPECT_EQ(page.error_text, "the session was abandoned");
    EXPECT_TRUE(session.abandoned());
}

// Each session's limits, in milliseconds, bound its own exchanges: the idle limit once the
// connection stands, the deadline over the whole exchange while bytes still flow.
TEST(SessionTest, LimitsAreTheSessionsInMilliseconds) {
    struct Case {
        std::string name;
        TransferLimits limits;
        Reply reply;
        RequestFailure failure;
        std::string error_text;
        Clock::duration at_least;
    };
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    // Each row sets one limit and expects its failure kind and wording, taking at least that limit
    // and less than a second more. Silence before the head fails as no_response, after it as read.
    // A byte every 50 ms keeps the idle limit from striking, so the 300 ms deadline ends it.
    const Case cases[] = {
        {"silent before the head",
         {.idle = 150ms},
         testing::silence(),
         RequestFailure::no_response,
         "no byte for 150 ms",
         150ms},
        {"silent after the head",
         {.idle = 150ms},
         Reply{head + "x", Reply::After::hold},
         RequestFailure::read,
         "no byte for 150 ms",
         150ms},
        {"a byte every 50 ms past the deadline",
         {.deadline = 300ms},
         testing::trickle(head, "x", 100, 50ms),
         RequestFailure::read,
         "not done within 300 ms",
         300ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.add_reply(c.reply);
        Session session;
        session.set_limits(c.limits);
        const Clock::time_point start = Clock::now();
        const FetchedPage page = fetch_page(session, server.url());
        const Clock::duration took = Clock::now() - start;
        EXPECT_EQ(page.failure, c.failure);
        EXPECT_EQ(page.error_text, c.error_text);
        EXPECT_GE(took, c.at_least);
        EXPECT_LT(took, c.at_least + 1s);
    }
}

TEST(RequestLogTest, LineShowsMethodAddressStatusBytesTimeAndFailure) {
    struct Case {
        RequestRecord record;
        std::string line;
    };
    // A line holds the method, URL, status (or "-" when none), body bytes and elapsed
    // milliseconds. A failure adds its number, then the curl code and error text when given; the
    // last case has neither and ends at "failed 701".
    const Case cases[] = {
        {{.method = "GET",
          .url = "http://h/a",
          .status_code = 200,
          .body_bytes = 5,
          .elapsed = 12ms},
         "GET http://h/a 200 5 bytes 12 ms"},
        {{.method = "POST",
          .url = "http://h/",
          .elapsed = 3ms,
          .failure = RequestFailure::send,
          .error_text = "Failed to connect to h port 80",
          .curl_code = 7},
         "POST http://h/ - 0 bytes 3 ms failed 711 (curl 7): Failed to connect to h port 80"},
        {{.method = "GET",
          .url = "http://h/",
          .status_code = 200,
          .body_bytes = 40,
          .elapsed = 151ms,
          .failure = RequestFailure::read,
          .error_text = "no byte for 150 ms",
          .curl_code = 28},
         "GET http://h/ 200 40 bytes 151 ms failed 713 (curl 28): no byte for 150 ms"},
        {{.method = "GET", .url = "x", .failure = RequestFailure::url},
         "GET x - 0 bytes 0 ms failed 701"},
    };
    for (const Case& c : cases) EXPECT_EQ(request_log_line(c.record), c.line);
}

// Pages, pictures and failures alike give the session's log one line each; a session without a
// log, in the same process, gives none.
TEST(RequestLogTest, EveryRequestOfTheSessionGivesOneLine) {
    // The three replies serve the page, the picture and the quiet session's page, in that order;
    // the refused and ftp requests reach no server.
    ScriptedServer server;
    server.add_reply(ok_reply("page"));
    server.add_reply(http_reply("HTTP/1.0 200 OK", {}, "png"));
    server.add_reply(ok_reply("quiet"));
    const std::string refused = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/";
    std::vector<std::string> lines;
    Session logged;
    logged.set_log([&lines](const std::string& line) { lines.push_back(line); });
    Session quiet;

    fetch_page_text(logged, server.url("/page"));
    fetch_picture(logged, server.url("/cover.png"));
    fetch_page_text(quiet, server.url("/quiet"));
    fetch_page_text(logged, refused);
    fetch_page_text(logged, "ftp://127.0.0.1/");

    ASSERT_EQ(lines.size(), 4U);
    // Checks a line up to its elapsed time, then that the time is all digits followed by " ms",
    // then what follows. The time varies between runs, so it cannot be matched exactly.
    const auto shaped = [](const std::string& line, const std::string& start,
                           const std::string& after_time) {
        if (!line.starts_with(start)) return false;
        const std::size_t ms = line.find(" ms", start.size());
        return ms != std::string::npos &&
               line.find_first_not_of("0123456789", start.size()) == ms &&
               line.substr(ms + 3).starts_with(after_time);
    };
    EXPECT_TRUE(shaped(lines[0], "GET " + server.url("/page") + " 200 4 bytes ", "")) << lines[0];
    EXPECT_TRUE(shaped(lines[1], "GET " + server.url("/cover.png") + " 200 3 bytes ", ""))
        << lines[1];
    EXPECT_TRUE(shaped(lines[2], "GET " + refused + " - 0 bytes ", " failed 711 (curl 7): "))
        << lines[2];
    EXPECT_NE(lines[2].find("connect"), std::string::npos) << lines[2];
    // The URL failure takes no time and has no curl code, so its whole line is fixed;
    // unusable_url_text supplies its words.
    EXPECT_EQ(lines[3],
              "GET ftp://127.0.0.1/ - 0 bytes 0 ms failed 701: " + std::string(unusable_url_text));
}

// Window messages keep running while an exchange waits for bytes that do not come.
TEST(MisbehavingServerTest, PendingMessagesRunWhileAnExchangeWaits) {
    ScriptedServer server;
    // The two body bytes come 500 ms apart, so the exchange spends about a second waiting for
    // them.
    server.add_reply(
        testing::trickle("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", "k", 2, 500ms));
    std::vector<Clock::time_point> runs;
    Session session([&runs] {
        runs.push_back(Clock::now());
        return true;
    });
    const std::string page = fetch_page_text(session, server.url());
    EXPECT_EQ(page, "kk");
    // Every few tens of milliseconds on a quiet machine; the bound is loose so that a loaded one
    // passes too, and still tight enough to catch a wait that lasts until the next byte (500 ms).
    ASSERT_GE(runs.size(), 10U);
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_LT(runs[i] - runs[i - 1], 400ms);
}

// A byte that is no part of a GBK character is escaped as itself and can never turn into a
// character that moves the request to another host.
TEST(RequestUrlTest, BytesThatAreNotGbkAreEscapedAsThemselves) {
    struct Case {
        std::string url;
        std::string target;
    };
    // request_url gives the address libcurl is handed. GBK characters are escaped byte by byte as
    // shown, and any byte outside a GBK character becomes its own %XX escape. In the first case
    // everything before '@' is taken as user info and left out of the target, so the host stays
    // good.test.
    const Case cases[] = {
        {"http://evil.test\xff@good.test/", "http://good.test/"},
        {"http://good.test/a\xffz", "http://good.test/a%FFz"},
        {"http://good.test/\x80?q=1", "http://good.test/%80?q=1"},
        {"http://good.test/" + text::gbk("书") + "\xff", "http://good.test/%E4%B9%A6%FF"},
        {"http://good.test/?k=" + text::gbk("云外客"),
         "http://good.test/?k=%E4%BA%91%E5%A4%96%E5%AE%A2"},
        {"http://good.test/a b\x01", "http://good.test/a%20b%01"},
    };
    for (const Case& c : cases) {
        // value_or("") turns a refusal into an empty string, which fails the comparison with a
        // readable message.
        const std::optional<std::string> target = request_url(c.url);
        EXPECT_EQ(target.value_or(""), c.target) << c.target;
    }
}

// libcurl decodes escapes in the host and writes the host back decoded: an address whose host
// holds, or decodes to, a control character or a byte outside ASCII is refused as a URL
// failure, never handed on raw.
TEST(RequestUrlTest, HostOutsidePrintableAsciiIsRefused) {
    // Raw or percent-escaped, a host holding a control character, DEL or a byte at or above 0x80
    // makes request_url refuse the address. A request for it then fails with the URL failure's
    // message.
    const std::string urls[] = {
        "http://a\x7F/",          "http://a%7F/",
        "http://a\x01.test/",     "http://good.test%0A.evil/",
        "http://a\xFF.test/",     "http://a%FF.test/",
        "http://a\x81/",          "http://" + text::gbk("书") + ".test/",
        "http://%E4%B9%A6.test/",
    };
    for (const std::string& url : urls) {
        EXPECT_EQ(request_url(url), std::nullopt) << ::testing::PrintToString(url);
        EXPECT_EQ(run({.url = url}).status_text, failure_message(RequestFailure::url))
            << ::testing::PrintToString(url);
    }
}

}  // namespace
}  // namespace lorevane::net
