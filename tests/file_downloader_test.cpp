/*
 * Tests for the downloader: `prepare` checks the address and opens or resumes the local file, and
 * `transfer` fetches the rest from a local scripted server or demo site and writes it to that
 * file. Every transfer here follows a successful `prepare` on the same downloader;
 * `set_resume_source`, where used, comes between the two. After a transfer, its result is read
 * back through `failure_text`, `request_failure`, `ending`, `sha256`, `validator` and `moved_to`.
 * Several tests share one `net::Session` across fresh downloaders, so nothing a case checks may
 * depend on per-downloader state left by an earlier case.
 */
#include "download/file_downloader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "demo/demo_site.h"
#include "demo/novel_archive.h"
#include "demo/site_pages.h"
#include "download/archive_check.h"
#include "download/reply_decision.h"
#include "download/safe_file_name.h"
#include "download/sha256_hasher.h"
#include "net/request_failure.h"
#include "net/session.h"
#include "support/scoped_environment.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

using testing::http_reply;
using testing::Reply;
using testing::ScriptedServer;
using testing::TempFolder;
using text::gbk;

using Clock = std::chrono::steady_clock;

// Letters and dots are escaped too, not just reserved bytes, and the hex is upper case: "a?.z"
// gives "%61%3F%2E%7A". The input is read as GBK and escaped as its UTF-8 bytes.
TEST(UrlEncodeTest, EveryByteOfTheUtf8FormIsEscaped) {
    EXPECT_EQ(FileDownloader::url_encode("abc"), "%61%62%63");
    EXPECT_EQ(FileDownloader::url_encode("/"), "%2F");
    EXPECT_EQ(FileDownloader::url_encode("a?.z"), "%61%3F%2E%7A");
    // Two GBK bytes become three UTF-8 bytes: nine characters.
    EXPECT_EQ(FileDownloader::url_encode(gbk("书")), "%E4%B9%A6");
    // An empty input and an input that is not GBK (below) both give "", so the result alone cannot
    // tell a caller which of the two it had.
    EXPECT_EQ(FileDownloader::url_encode(""), "");
    // A lead byte without its second byte is not GBK.
    EXPECT_EQ(FileDownloader::url_encode("ab\x81"), "");
}

// In a zone of UTC+8 both counts are Unix time. The zone is given as a rule, not a name, so
// that the test needs no zone database.
TEST(TimeHelpersTest, CountFromEightOClockOnTheFirstDayOf1970) {
    // In a POSIX rule the offset's sign is the reverse of the usual notation: "CST-8" means eight
    // hours east of UTC. The variable is restored when `zone` leaves scope.
    const testing::ScopedEnvironment zone("TZ", "CST-8");
    EXPECT_EQ(FileDownloader::unix_to_time(0), (DateTime{1970, 1, 1, 8, 0, 0}));
    EXPECT_EQ(FileDownloader::unix_to_time(1), (DateTime{1970, 1, 1, 8, 0, 1}));
    // Negative counts are accepted and go back past the epoch: one second before 08:00:00 is
    // 07:59:59.
    EXPECT_EQ(FileDownloader::unix_to_time(-1), (DateTime{1970, 1, 1, 7, 59, 59}));
    // The largest signed 32-bit count, 03:14:07 UTC on 19 January 2038, shows as 11:14:07 in this
    // zone.
    EXPECT_EQ(FileDownloader::unix_to_time(2147483647), (DateTime{2038, 1, 19, 11, 14, 7}));

    // The one-second tolerance covers the clock ticking between the two readings.
    const std::int64_t now = FileDownloader::unix_now();
    EXPECT_LE(std::abs(now - static_cast<std::int64_t>(std::time(nullptr))), 1);

    // Under UTC, `unix_now` comes out 28800 seconds (eight hours) below `time()`. So it counts the
    // local wall clock as though the zone were UTC+8, not true Unix time.
    std::int64_t in_utc = 0;
    {
        // The inner scope ends the UTC setting before the comparison below; `zone` from above is
        // back in force after it.
        const testing::ScopedEnvironment utc("TZ", "UTC0");
        in_utc = FileDownloader::unix_now();
    }
    EXPECT_LE(std::abs(in_utc + 8 * 3600 - static_cast<std::int64_t>(std::time(nullptr))), 1);
}

TEST(FileDownloaderTest, PrepareRefusesAnythingButHttpAndHttps) {
    TempFolder folder;
    for (const char* url : {"ftp://127.0.0.1/a.zip", "HTTP://127.0.0.1/a.zip", "127.0.0.1/a.zip",
                            "", "http:/127.0.0.1/a.zip"}) {
        SCOPED_TRACE(url);
        // Each address gets its own session and downloader, so one refusal cannot leave state
        // behind for the next.
        net::Session session;
        FileDownloader downloader(session);
        std::string path = folder.file("a.zip");
        EXPECT_FALSE(downloader.prepare(url, path));
        // A refused address leaves the name and path empty and creates no file, so the refusal
        // happens before the disk is touched.
        EXPECT_EQ(downloader.url_file_name(), "");
        EXPECT_EQ(downloader.file_path(), "");
        EXPECT_FALSE(std::filesystem::exists(folder.file("a.zip")));
    }
}

// Titles, addresses and ids made of the bytes that matter to a path, at random: every name
// is one entry directly inside the folder.
TEST(SafeFileNameTest, EveryNameIsADirectChildOfTheFolder) {
    // Path separators, NUL, newline and other control bytes, DEL, high bytes, and a few characters
    // with a meaning in addresses. Made-up text draws from this set.
    const std::string bytes = {'.',    '/',    '\\',   '\0',   '\n',   '\x03', '\x1F',
                               '\x7F', '\x80', '\x81', '\xA1', '\xB6', '\xFE', '\xFF',
                               '\x40', '\x5C', 'a',    ' ',    '?',    '#'};
    // A fixed seed makes every round repeat exactly, so a failing name can be traced again.
    std::mt19937 random(13);
    // Each call gives between 0 and `most` characters inclusive; zero-length titles and ids are
    // part of what is checked.
    const auto some_text = [&](std::size_t most) {
        std::string made(random() % (most + 1), ' ');
        for (char& c : made) {
            // One character in eight (on average) is any byte at all, reaching values not in the
            // list.
            c = random() % 8 == 0 ? static_cast<char>(random()) : bytes[random() % bytes.size()];
        }
        return made;
    };
    const std::filesystem::path folder = "/tmp/folder";
    for (int round = 0; round < 5000; ++round) {
        const std::string title = some_text(6);
        const std::string address = "http://h/" + some_text(8);
        const std::string id = some_text(3);
        // The name is built from a title, the extension taken from the address, and an id. It is
        // checked in its own form and after conversion to UTF-8, since both may reach a file
        // system.
        const std::string name = download_file_name(title, address_extension(address), id);
        const std::string utf8 = text::to_utf8(name);
        SCOPED_TRACE(::testing::PrintToString(title) + " " + ::testing::PrintToString(address) +
                     " " + ::testing::PrintToString(id) + " -> " + ::testing::PrintToString(name));
        for (const std::string& form : {name, utf8}) {
            ASSERT_FALSE(form.empty());
            ASSERT_NE(form, ".");
            ASSERT_NE(form, "..");
            // Controls below 0x20 include NUL and newline; 0x7F is DEL.
            ASSERT_TRUE(std::ranges::none_of(form, [](char c) {
                const auto byte = static_cast<unsigned char>(c);
                return byte == '/' || byte < 0x20 || byte == 0x7F;
            }));
        }
        // `lexically_normal` folds "." and ".." away, so a name that climbed out of the folder or
        // named the folder itself would change the parent. Comparing the file name as well catches
        // a name that lost characters in the join.
        const std::filesystem::path joined = (folder / utf8).lexically_normal();
        ASSERT_EQ(joined.parent_path(), folder);
        ASSERT_EQ(joined.filename(), utf8);
    }
}

TEST(FileDownloaderTest, PrepareOpensOnlyARegularFileAndResumesFromItsLength) {
    TempFolder folder;
    net::Session session;
    FileDownloader downloader(session);
    // The folder itself is a directory, not a file, and is refused.
    std::string path = folder.path();
    EXPECT_FALSE(downloader.prepare("http://127.0.0.1/a.zip", path));
    // The parent folder does not exist. `prepare` does not create it and reports the system's
    // error text for the path.
    path = folder.file("missing/a.zip");
    EXPECT_FALSE(downloader.prepare("http://127.0.0.1/a.zip", path));
    EXPECT_EQ(downloader.failure_text(), "cannot open " + path + ": No such file or directory");
    // A named pipe and the null device both exist but are not regular files, and both are refused
    // with the same form of message.
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    path = folder.file("pipe");
    EXPECT_FALSE(downloader.prepare("http://127.0.0.1/a.zip", path));
    EXPECT_EQ(downloader.failure_text(), path + " is not a regular file");
    path = "/dev/null";
    EXPECT_FALSE(downloader.prepare("http://127.0.0.1/a.zip", path));
    EXPECT_EQ(downloader.failure_text(), "/dev/null is not a regular file");
    // A link named like the file is not followed, to a file or to nowhere.
    testing::write_file(folder.file("elsewhere"), "keep");
    // One link points at a real file, the other at a name that does not exist.
    ASSERT_EQ(::symlink(folder.file("elsewhere").c_str(), folder.file("link.zip").c_str()), 0);
    ASSERT_EQ(::symlink(folder.file("nowhere").c_str(), folder.file("dangling.zip").c_str()), 0);
    for (const char* link : {"link.zip", "dangling.zip"}) {
        path = folder.file(link);
        EXPECT_FALSE(downloader.prepare("http://127.0.0.1/a.zip", path));
        EXPECT_EQ(downloader.failure_text(), path + " is a symbolic link");
    }
    // The link's target kept its bytes and the dangling target was not created, so nothing was
    // opened through either link.
    EXPECT_EQ(testing::read_file(folder.file("elsewhere")), "keep");
    EXPECT_FALSE(std::filesystem::exists(folder.file("nowhere")));

    // A five-byte file already on disk becomes the resume point: `downloaded_bytes` starts at its
    // length.
    testing::write_file(folder.file("part.zip"), "12345");
    path = folder.file("part.zip");
    ASSERT_TRUE(downloader.prepare("http://127.0.0.1/a/b.zip", path));
    EXPECT_EQ(downloader.downloaded_bytes(), 5);
    // The file name is the last segment of the address's path, and the extension keeps its dot.
    EXPECT_EQ(downloader.url_file_name(), "b.zip");
    EXPECT_EQ(downloader.url_extension(), ".zip");
    // A second `stop` is allowed. Stopping neither truncates nor removes the partial file.
    downloader.stop();
    downloader.stop();
    EXPECT_EQ(testing::read_file(folder.file("part.zip")), "12345");
}

// What reaches the server: the tail of the address encoded byte by byte, and the header block
// as the downloader writes it, the range line without a blank after its colon.
TEST(FileDownloaderTest, RequestCarriesTheEncodedAddressAndTheRangeLine) {
    TempFolder folder;
    ScriptedServer server;
    // Replies are used in order, one per request: a whole body, then a range that continues it,
    // then a refusal.
    server.add_reply(http_reply("HTTP/1.1 200 OK", {}, "hello"));
    server.add_reply(
        http_reply("HTTP/1.1 206 Partial Content", {"Content-Range: bytes 5-6/7"}, "!!"));
    server.add_reply(http_reply("HTTP/1.1 404 Not Found", {}, "no"));

    net::Session session;
    FileDownloader downloader(session);
    std::string path = folder.file("a.bin");
    ASSERT_TRUE(downloader.prepare(server.url(gbk("/d/书.zip")), path));
    // Both callbacks are empty; a transfer runs without them.
    EXPECT_TRUE(downloader.transfer({}, {}));
    // The second `prepare` finds the five bytes the first transfer wrote and asks for byte 5 on.
    // The 206 continues from there, so the file ends as "hello!!".
    ASSERT_TRUE(downloader.prepare(server.url(gbk("/d/书.zip")), path));
    EXPECT_TRUE(downloader.transfer({}, {}));
    EXPECT_EQ(testing::read_file(path), "hello!!");
    // The address has no path, only a query. Its "?" is escaped with the rest, so the query
    // reaches the server as part of the path.
    ASSERT_TRUE(
        downloader.prepare("http://127.0.0.1:" + std::to_string(server.port()) + "?id=1", path));
    EXPECT_FALSE(downloader.transfer({}, {}));

    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string block =
        "Accept: */*\r\n"
        "Accept-Language: zh-cn\r\n"
        "Accept-Encoding: no-gzip, deflate\r\n"
        "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR "
        "1.1.4322)\r\n";
    // Only the leading slash stays literal; the slash inside the path becomes %2F and the GBK name
    // becomes its UTF-8 bytes.
    EXPECT_TRUE(requests[0].starts_with("GET /%64%2F%E4%B9%A6%2E%7A%69%70 HTTP/1.1\r\n"))
        << requests[0];
    EXPECT_NE(requests[0].find(block), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("\r\nRange:bytes=0-\r\n"), std::string::npos) << requests[0];
    // No Expect header is sent, so the server is never asked for a 100 Continue.
    EXPECT_EQ(requests[0].find("Expect"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\nRange:bytes=5-\r\n"), std::string::npos) << requests[1];
    EXPECT_TRUE(requests[2].starts_with("GET /%3F%69%64%3D%31 HTTP/1.1\r\n")) << requests[2];
}

// Each reply the downloader may meet: what `transfer` gives, what the file holds afterwards,
// and how long the transfer may take. The file is of no archive's kind: it is whole with the
// server's size.
TEST(FileDownloaderTest, ReplyDecidesWhatReachesTheFile) {
    // Builds a reply from exact bytes for heads that `http_reply` would not write: one that stops
    // mid-body, or one without a length.
    const auto raw = [](std::string bytes, Reply::After after = Reply::After::close) {
        return Reply{std::move(bytes), after};
    };
    struct Case {
        const char* what;
        std::string before;
        std::vector<Reply> replies;
        bool result;
        std::string after;
    };
    // Walk-through of the cases. With "XXX" on disk, a plain 200 starts the file over, giving
    // "hello". A 206 beginning at byte 1 when three are held is refused and the file is left
    // alone. A 416 whose total (5) is below the seven bytes held fails, while one whose total
    // equals the five held means the file is already complete. A cut body or a stall keeps what
    // arrived. A body whose length is unstated runs until the connection closes. A gzip body
    // writes nothing. A 302 is followed, and the range is asked for again at the new place.
    const Case cases[] = {
        {"a new file", "", {http_reply("HTTP/1.1 200 OK", {}, "hello")}, true, "hello"},
        {"a range appended",
         "hel",
         {http_reply("HTTP/1.1 206 Partial Content", {"Content-Range: bytes 3-4/5"}, "lo")},
         true,
         "hello"},
        {"a server that ignores the range",
         "XXX",
         {http_reply("HTTP/1.1 200 OK", {}, "hello")},
         true,
         "hello"},
        {"a 206 at the wrong byte",
         "hel",
         {http_reply("HTTP/1.1 206 Partial Content", {"Content-Range: bytes 1-4/5"}, "ello")},
         false,
         "hel"},
        {"a 416 for a file longer than the server's",
         "hello!!",
         {http_reply("HTTP/1.1 416 Range Not Satisfiable", {"Content-Range: bytes */5"}, "")},
         false,
         "hello!!"},
        {"a 416 for a complete file",
         "hello",
         {http_reply("HTTP/1.1 416 Range Not Satisfiable", {"Content-Range: bytes */5"}, "")},
         true,
         "hello"},
        {"a 404 page", "hel", {http_reply("HTTP/1.1 404 Not Found", {}, "not here")}, false, "hel"},
        {"a 500 page", "", {http_reply("HTTP/1.1 500 Oops", {}, "oops")}, false, ""},
        {"a connection cut mid-body",
         "",
         {http_reply("HTTP/1.1 200 OK", {"Content-Length: 10"}, "hello")},
         false,
         "hello"},
        {"a stall after the head",
         "he",
         {raw("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 2-9/10\r\nContent-Length: "
              "8\r\n\r\nllo",
              Reply::After::hold)},
         false,
         "hello"},
        {"a missing Content-Length",
         "",
         {raw("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello")},
         true,
         "hello"},
        {"a gzip body",
         "",
         {http_reply("HTTP/1.1 200 OK", {"Content-Encoding: gzip"}, "\x1f\x8b\x08 not really")},
         false,
         ""},
        {"a redirect to the range",
         "hel",
         {http_reply("HTTP/1.1 302 Found", {"Location: /moved.zip"}, "moved"),
          http_reply("HTTP/1.1 206 Partial Content", {"Content-Range: bytes 3-4/5"}, "lo")},
         true,
         "hello"},
    };
    net::Session session;
    // A 300 ms idle limit ends the stall case quickly; the three-second bound below would catch a
    // transfer that waited much longer.
    session.set_limits({.idle = std::chrono::milliseconds(300)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        ScriptedServer server;
        for (const Reply& reply : c.replies) server.add_reply(reply);
        std::string path = folder.file("a.bin");
        testing::write_file(path, c.before);
        // A fresh downloader for each case, but the one session is reused by all of them.
        FileDownloader downloader(session);
        ASSERT_TRUE(downloader.prepare(server.url("/a.zip"), path));
        const Clock::time_point started = Clock::now();
        EXPECT_EQ(downloader.transfer({}, {}), c.result);
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
        // A failure says why, in a message that names the status line or the request's failure.
        EXPECT_EQ(downloader.failure_text().empty(), c.result) << downloader.failure_text();
        // `is_running` reports 0 once `transfer` has returned, whatever the result.
        EXPECT_EQ(downloader.is_running(), 0);
        downloader.stop();
        EXPECT_EQ(testing::read_file(path), c.after);
    }
}

// The reason a transfer failed names the rule that refused the reply, with its status line made
// printable, or the request's numbered failure with libcurl's words; only a failure of the
// exchange itself keeps that failure, for the queue to try again later.
TEST(FileDownloaderTest, AFailureSaysWhy) {
    const struct {
        const char* what;
        Reply reply;
        std::string reason_start;
        std::optional<net::RequestFailure> request_failure;
    } cases[] = {
        {"a 404 page", http_reply("HTTP/1.1 404 Not Found", {}, "not here"),
         "the server's reply \"HTTP/1.1 404 Not Found\" was refused: its status is none of 200, "
         "206 and 416",
         std::nullopt},
        {"a status line with control bytes", http_reply("HTTP/1.1 503 \x1b[2J\x7f", {}, ""),
         "the server's reply \"HTTP/1.1 503 ?[2J?\" was refused", std::nullopt},
        {"a range that skips bytes",
         http_reply("HTTP/1.1 206 Partial Content", {"Content-Range: bytes 1-4/5"}, "ello"),
         "the server's reply \"HTTP/1.1 206 Partial Content\" was refused: its Content-Range "
         "does not continue the file from its length",
         std::nullopt},
        {"a connection cut mid-body",
         http_reply("HTTP/1.1 200 OK", {"Content-Length: 10"}, "hello"),
         text::gbk("713 读取数据失败!: "), net::RequestFailure::read},
        {"a connection closed unanswered", Reply{}, text::gbk("712 "),
         net::RequestFailure::no_response},
    };
    net::Session session;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        ScriptedServer server;
        server.add_reply(c.reply);
        std::string path = folder.file("a.zip");
        // Three bytes on disk make the request ask for byte 3 on, so a 206 that starts at byte 1
        // does not continue the file.
        testing::write_file(path, "hel");
        FileDownloader downloader(session);
        ASSERT_TRUE(downloader.prepare(server.url("/a.zip"), path));
        EXPECT_FALSE(downloader.transfer({}, {}));
        EXPECT_TRUE(downloader.failure_text().starts_with(c.reason_start))
            << downloader.failure_text();
        EXPECT_EQ(downloader.request_failure(), c.request_failure);
    }
}

// The archive request goes through the proxy that the system's configuration names (here the
// environment), unless the configuration exempts the host; the file is the archive either way.
TEST(FileDownloaderTest, ArchiveRequestTakesTheSystemsProxy) {
    // A fixed seed gives the same 300000 bytes each run, and a body that large is written over
    // many reads.
    std::mt19937 generator(13);
    std::string archive(300000, '\0');
    for (char& byte : archive) byte = static_cast<char>(generator() & 0xFF);
    struct Case {
        const char* what;
        std::optional<std::string> no_proxy;
        bool through_proxy;
    };
    const Case cases[] = {
        {"a proxy for every host", std::nullopt, true},
        {"the proxy exempts other hosts", "lorevane.invalid", true},
        {"the proxy exempts this host", "127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer origin;
        origin.add_reply(http_reply("HTTP/1.1 200 OK", {}, archive));
        ScriptedServer proxy;
        // The proxy passes requests on: the origin sees exactly one request in every case, through
        // the proxy or not.
        proxy.set_handler(testing::forwarded);
        const testing::ScopedEnvironment named("http_proxy",
                                               "http://127.0.0.1:" + std::to_string(proxy.port()));
        const testing::ScopedEnvironment exempted("no_proxy", c.no_proxy);
        TempFolder folder;
        std::string path = folder.file("a.bin");
        net::Session session;
        FileDownloader downloader(session);
        ASSERT_TRUE(downloader.prepare(origin.url("/a.zip"), path));
        EXPECT_TRUE(downloader.transfer({}, {}));
        // Comparing with `==` inside EXPECT_TRUE keeps gtest from printing both 300 KB strings on
        // a mismatch.
        EXPECT_TRUE(testing::read_file(path) == archive);

        const std::vector<std::string> carried = proxy.requests();
        ASSERT_EQ(carried.size(), c.through_proxy ? 1U : 0U);
        if (c.through_proxy) {
            // A request sent to a proxy carries the full address in its request line, so the proxy
            // can tell where to forward it.
            EXPECT_TRUE(
                carried[0].starts_with("GET " + origin.url("/%61%2E%7A%69%70") + " HTTP/1.1\r\n"))
                << carried[0];
        }
        const std::vector<std::string> served = origin.requests();
        ASSERT_EQ(served.size(), 1U);
        // The origin sees the same encoded path whether or not a proxy carried the request.
        EXPECT_TRUE(served[0].starts_with("GET /%61%2E%7A%69%70 HTTP/1.1\r\n")) << served[0];
    }
}

// A session's own rule replaces the system's: the rule is asked for the address as requested and
// its proxy carries the download, whatever the environment names.
TEST(FileDownloaderTest, ArchiveRequestTakesTheSessionsProxyRule) {
    ScriptedServer origin;
    origin.add_reply(http_reply("HTTP/1.1 200 OK", {}, "archive"));
    ScriptedServer proxy;
    proxy.set_handler(testing::forwarded);
    // The environment names a different proxy. The test passes only if the session's rule takes
    // its place, since the archive must come through the rule's proxy.
    const testing::ScopedEnvironment named("http_proxy", "http://127.0.0.1:1");
    net::Session session;
    std::vector<std::string> asked;
    // The rule gets the encoded address and answers with host and port, without a scheme.
    session.set_download_proxy([&](const std::string& url) {
        asked.push_back(url);
        return "127.0.0.1:" + std::to_string(proxy.port());
    });
    TempFolder folder;
    std::string path = folder.file("a.bin");
    FileDownloader downloader(session);
    ASSERT_TRUE(downloader.prepare(origin.url("/a.zip"), path));
    EXPECT_TRUE(downloader.transfer({}, {}));
    EXPECT_EQ(testing::read_file(path), "archive");
    // The rule is asked once per download, with the address in its encoded form.
    EXPECT_EQ(asked, std::vector<std::string>{origin.url("/%61%2E%7A%69%70")});
    EXPECT_EQ(proxy.requests().size(), 1U);
}

// Offsets past 2 GiB and 4 GiB: the partial file is sparse, so the test writes almost nothing.
// The resume still reads the 5 GiB to hash them, and a disk file system fills a page of its cache
// with zeros for every 4 KiB of a hole it reads, some half a minute in all; the holes of a
// file in memory (/dev/shm, where the system has it) read from one zero page in a second or two.
TEST(FileDownloaderTest, LargeFileResumesAtItsLength) {
    // Five GiB and seven bytes lies past both 2^31 and 2^32, so a 32-bit offset anywhere would
    // show as a wrong Range line or a wrong length.
    constexpr std::int64_t length = 5LL * 1024 * 1024 * 1024 + 7;
    const std::string in_memory = "/dev/shm";
    // An empty path lets `TempFolder` choose its usual place when /dev/shm cannot be written.
    TempFolder folder(::access(in_memory.c_str(), W_OK) == 0 ? in_memory : std::string());
    const std::string path = folder.file("big.bin");
    testing::write_file(path, "");
    // Extending an empty file with `truncate` makes a file of that length whose bytes read as
    // zeros without being written.
    ASSERT_EQ(::truncate(path.c_str(), length), 0);
    ScriptedServer server;
    const std::string from = std::to_string(length);
    // The range starts at the file's length and its total is five more, so "hello" completes the
    // file.
    server.add_reply(http_reply("HTTP/1.1 206 Partial Content",
                                {"Content-Range: bytes " + from + "-" + std::to_string(length + 4) +
                                 "/" + std::to_string(length + 5)},
                                "hello"));
    net::Session session;
    FileDownloader downloader(session);
    std::string target = path;
    ASSERT_TRUE(downloader.prepare(server.url("/big.zip"), target));
    // The resume point read from the file keeps its full 64-bit value.
    EXPECT_EQ(downloader.downloaded_bytes(), length);
    EXPECT_TRUE(downloader.transfer({}, {}));
    EXPECT_EQ(downloader.total_bytes(), length + 5);
    EXPECT_EQ(downloader.percent_done(), 100);
    EXPECT_NE(server.requests().at(0).find("\r\nRange:bytes=" + from + "-\r\n"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<std::uintmax_t>(length + 5));
    std::ifstream in(path, std::ios::binary);
    // Seeking to the old length reads back just the five appended bytes.
    in.seekg(length);
    std::string tail(5, '\0');
    in.read(tail.data(), 5);
    EXPECT_EQ(tail, "hello");
}

TEST(FileDownloaderTest, ProgressFollowsEveryPieceOfAtMost10240Bytes) {
    TempFolder folder;
    ScriptedServer server;
    const std::string body(25000, 'x');
    // 5000 bytes are already on disk and the range brings the rest of 30000, so percentages count
    // the held bytes too.
    server.add_reply(http_reply("HTTP/1.1 206 Partial Content",
                                {"Content-Range: bytes 5000-29999/30000"}, body));
    std::string path = folder.file("a.bin");
    testing::write_file(path, std::string(5000, 'x'));
    net::Session session;
    FileDownloader downloader(session);
    ASSERT_TRUE(downloader.prepare(server.url("/a.zip"), path));
    // Before a transfer no total is known, and the percentage is 0.
    EXPECT_EQ(downloader.percent_done(), 0);
    std::vector<std::int64_t> seen;
    std::vector<std::int64_t> percents;
    EXPECT_TRUE(downloader.transfer(
        [&] {
            seen.push_back(downloader.downloaded_bytes());
            percents.push_back(downloader.percent_done());
            EXPECT_EQ(downloader.is_running(), 1);
        },
        [] { ADD_FAILURE() << "no stop was asked for"; }));
    ASSERT_FALSE(seen.empty());
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i] - seen[i - 1], 10240);
    EXPECT_LE(seen.front(), 5000 + 10240);
    EXPECT_EQ(seen.back(), 30000);
    // The first call already counts the 5000 bytes held: 5000 of 30000 is 16.7%, which shows as 16
    // when rounded down.
    EXPECT_GE(percents.front(), 16);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(downloader.total_bytes(), 30000);
    EXPECT_EQ(testing::read_file(path).size(), 30000u);
}

TEST(FileDownloaderTest, StopFromTheProgressCallEndsTheTransferAndKeepsTheBytes) {
    TempFolder folder;
    ScriptedServer server;
    server.add_reply(http_reply("HTTP/1.1 200 OK", {}, std::string(100000, 'x')));
    std::string path = folder.file("a.zip");
    net::Session session;
    FileDownloader downloader(session);
    ASSERT_TRUE(downloader.prepare(server.url("/a.zip"), path));
    int progress_calls = 0;
    int stopped_calls = 0;
    // `stop` is asked for inside the first progress call; the transfer returns false instead of
    // going on to the end.
    EXPECT_FALSE(downloader.transfer(
        [&] {
            ++progress_calls;
            downloader.stop();
        },
        [&] {
            // The stop callback runs while the downloader still reports itself running, and only
            // afterwards does `is_running` drop to 0.
            ++stopped_calls;
            EXPECT_EQ(downloader.is_running(), 1);
        }));
    EXPECT_EQ(progress_calls, 1);
    EXPECT_EQ(stopped_calls, 1);
    EXPECT_EQ(downloader.is_running(), 0);
    // The file holds exactly the bytes counted, so the counter can serve as the next resume point.
    EXPECT_EQ(testing::read_file(path).size(),
              static_cast<std::size_t>(downloader.downloaded_bytes()));
}

// Window messages keep running while no byte comes, so a stop asked for in a stall ends the
// transfer at once rather than after the idle time-out.
TEST(FileDownloaderTest, StopDuringAStallEndsTheTransferWithinASecond) {
    TempFolder folder;
    ScriptedServer server;
    // Three bytes of the thousand announced arrive, then nothing more, and the connection stays
    // open.
    server.add_reply(
        Reply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc", Reply::After::hold});
    std::string path = folder.file("a.zip");
    Clock::time_point stop_asked{};
    // The session's callback below dereferences this pointer, so it is set to the downloader
    // before `prepare` or `transfer` runs.
    FileDownloader* stalled = nullptr;
    net::Session session([&] {
        // A stop is asked for only once, the first time the callback runs after all three bytes
        // are in; `stop_asked` being set keeps later calls from asking again.
        if (stalled->downloaded_bytes() == 3 && stop_asked == Clock::time_point{}) {
            stop_asked = Clock::now();
            stalled->stop();
        }
        return true;
    });
    FileDownloader downloader(session);
    stalled = &downloader;
    ASSERT_TRUE(downloader.prepare(server.url("/a.zip"), path));
    int stopped_calls = 0;
    EXPECT_FALSE(downloader.transfer({}, [&] { ++stopped_calls; }));
    ASSERT_NE(stop_asked, Clock::time_point{});
    // The transfer ended within a second of the stop, with no more bytes arriving to wake it.
    EXPECT_LT(Clock::now() - stop_asked, std::chrono::seconds(1));
    EXPECT_EQ(stopped_calls, 1);
    // The three bytes that arrived before the stall stay in the file.
    EXPECT_EQ(testing::read_file(path), "abc");
}

// A write that fails (here the file size limit of the process) ends the transfer with false
// and leaves what was written. The limit is set in a child process; the signal that would
// end the process at the limit is ignored there, so the write itself fails.
TEST(FileDownloaderTest, FailedWriteEndsTheTransfer) {
    TempFolder folder;
    ScriptedServer server;
    server.add_reply(http_reply("HTTP/1.1 200 OK", {}, std::string(200000, 'x')));
    const std::string path = folder.file("a.zip");
    const std::string url = server.url("/a.zip");
    // The file-size limit would bind the test runner too, so it is set only in the child. The
    // child reports through its exit status: 3 when `prepare` failed, 1 when the transfer
    // succeeded, 2 for a wrong reason, 0 for a pass.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large") instead
        // of killing the process.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is 50000 bytes for both the soft and the hard value; the parent then expects
        // exactly 50000 bytes in the file.
        const rlimit limit{50000, 50000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        net::Session session;
        FileDownloader downloader(session);
        std::string target = path;
        if (!downloader.prepare(url, target)) ::_exit(3);
        // `_exit` ends the child without running the test framework's exit handlers, which belong
        // to the parent.
        if (downloader.transfer({}, {})) ::_exit(1);
        ::_exit(downloader.failure_text() == "cannot write the file: File too large" &&
                        !downloader.request_failure()
                    ? 0
                    : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testing::read_file(path), std::string(50000, 'x'));
}

TEST(FileDownloaderTest, CopyHoldsTheSameFieldsAndItsOwnDescriptor) {
    TempFolder folder;
    testing::write_file(folder.file("a.zip"), "123");
    net::Session session;
    FileDownloader downloader(session);
    std::string path = folder.file("a.zip");
    ASSERT_TRUE(downloader.prepare("http://127.0.0.1/x/a.zip", path));
    // The copy is taken after `prepare`, then the original is stopped. The copy still reports the
    // same fields and can be stopped on its own.
    const std::unique_ptr<FileDownloader> copy = downloader.copy();
    downloader.stop();
    EXPECT_EQ(copy->downloaded_bytes(), 3);
    EXPECT_EQ(copy->file_path(), path);
    EXPECT_EQ(copy->url_file_name(), "a.zip");
    EXPECT_EQ(copy->url_extension(), ".zip");
    copy->stop();
}

// The resume sends the server's validator of the file the bytes on disk came from, so that a
// changed file comes back whole.
TEST(FileDownloaderTest, AResumeAsksOnlyForTheRestOfTheSameFile) {
    TempFolder folder;
    ScriptedServer server;
    // The first request sends If-Range "v1" and gets a whole 200 with ETag "v2". The file is
    // written over with "HELLO", and the reply's ETag becomes the validator.
    server.add_reply(http_reply("HTTP/1.1 200 OK", {"ETag: \"v2\""}, "HELLO"));
    server.add_reply(http_reply("HTTP/1.1 206 Partial Content",
                                {"Content-Range: bytes 3-4/5", "Last-Modified: Mon, 01 Jan 2024"},
                                "lo"));
    net::Session session;
    FileDownloader downloader(session);
    std::string path = folder.file("a.bin");
    testing::write_file(path, "hel");
    ASSERT_TRUE(downloader.prepare(server.url("/a.bin"), path));
    // The five is the full size that was recorded for the earlier file.
    downloader.set_resume_source("\"v1\"", 5);
    EXPECT_TRUE(downloader.transfer({}, {}));
    EXPECT_EQ(testing::read_file(path), "HELLO");
    EXPECT_EQ(downloader.validator(), "\"v2\"");
    testing::write_file(path, "hel");
    ASSERT_TRUE(downloader.prepare(server.url("/a.bin"), path));
    // A date as validator. The 206 continues "hel" with "lo", and Last-Modified becomes the
    // validator when no ETag comes.
    downloader.set_resume_source("Mon, 01 Jan 2024", 5);
    EXPECT_TRUE(downloader.transfer({}, {}));
    EXPECT_EQ(testing::read_file(path), "hello");
    EXPECT_EQ(downloader.validator(), "Mon, 01 Jan 2024");
    // A weak or unprintable validator is never sent: the range is asked for plainly.
    for (const char* unusable : {"W/\"v2\"", "\"v2\"\r\nX-Injected: 1"}) {
        // Each round writes the three bytes again and adds one reply of its own, since the first
        // two replies are used up.
        testing::write_file(path, "hel");
        ASSERT_TRUE(downloader.prepare(server.url("/a.bin"), path));
        downloader.set_resume_source(unusable, 5);
        server.add_reply(
            http_reply("HTTP/1.1 206 Partial Content", {"Content-Range: bytes 3-4/5"}, "lo"));
        EXPECT_TRUE(downloader.transfer({}, {}));
    }
    const std::vector<std::string> requests = server.requests();
    // Four requests: the two above and one for each unusable validator.
    ASSERT_EQ(requests.size(), 4u);
    // If-Range comes just before the range line.
    EXPECT_NE(requests[0].find("\r\nIf-Range: \"v1\"\r\nRange:bytes=3-\r\n"), std::string::npos)
        << requests[0];
    EXPECT_NE(requests[1].find("\r\nIf-Range: Mon, 01 Jan 2024\r\n"), std::string::npos)
        << requests[1];
    for (std::size_t n = 2; n < 4; ++n) {
        EXPECT_EQ(requests[n].find("If-Range"), std::string::npos) << requests[n];
        EXPECT_EQ(requests[n].find("X-Injected"), std::string::npos) << requests[n];
    }
}

// A page where the archive was asked for (a login, an error) writes nothing: neither when the
// server says it is a page nor when its body starts like one, and the bytes on disk stay.
TEST(FileDownloaderTest, AWebPageNeverBecomesTheArchive) {
    const std::string page = "<!DOCTYPE html><html><body>please log in</body></html>";
    const struct {
        const char* what;
        std::string before;
        Reply reply;
    } cases[] = {
        {"a page said to be one", "PK\x03",
         http_reply("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=gbk"}, page)},
        {"a page in a range", "PK\x03",
         http_reply("HTTP/1.1 206 Partial Content",
                    {"Content-Type: TEXT/HTML", "Content-Range: bytes 3-41/42"},
                    std::string(39, 'x'))},
        {"a page said to be a file", "PK\x03",
         http_reply("HTTP/1.1 200 OK", {"Content-Type: application/octet-stream"}, page)},
        {"a page without a type for a new file", "",
         http_reply("HTTP/1.1 200 OK", {}, "  \r\n<html>no</html>")},
        {"a page cut short", "PK\x03",
         http_reply("HTTP/1.1 200 OK", {"Content-Length: 9000"}, page)},
    };
    net::Session session;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        ScriptedServer server;
        server.add_reply(c.reply);
        std::string path = folder.file("a.zip");
        testing::write_file(path, c.before);
        FileDownloader downloader(session);
        ASSERT_TRUE(downloader.prepare(server.url("/a.zip"), path));
        EXPECT_FALSE(downloader.transfer({}, {}));
        // A refused page ends `failed`, never `damaged`, so no file is moved aside.
        EXPECT_EQ(downloader.ending(), Ending::failed);
        EXPECT_NE(downloader.failure_text().find(web_page_refusal), std::string::npos)
            << downloader.failure_text();
        EXPECT_EQ(testing::read_file(path), c.before);
    }
}

// What is on disk when a download of a novel's archive starts, what the downloader was told of
// the server's file it came from, and which edition the site holds by then: the end is the
// site's archive, whole and hashed, or a failure that says what failed. A file called whole is
// never anything else.
TEST(FileDownloaderTest, ResumesEndWithTheWholeArchiveOrSayWhy) {
    // The novel's two editions differ in size. That lets a recorded size alone show that the
    // site's file has changed.
    const demo::Novel novel = *demo::find_novel(230001);
    const std::string first = demo::novel_archive(novel, 1);
    const std::string second = demo::novel_archive(novel, 2);
    ASSERT_NE(first.size(), second.size());
    const std::string half = first.substr(0, first.size() / 2);
    const auto digest = [](const std::string& bytes) {
        Sha256Hasher hasher;
        hasher.add(bytes);
        return hasher.finish();
    };
    demo::DemoSite site;
    ASSERT_TRUE(site.start());
    // The address is given in GBK, the form the downloader expects.
    const std::string url = text::to_gbk(site.base_url() + demo::archive_path(novel));
    net::Session session;

    // The first edition's validator, as a download of it recorded it.
    std::string first_validator;
    {
        TempFolder folder;
        std::string path = folder.file("first.zip");
        FileDownloader downloader(session);
        ASSERT_TRUE(downloader.prepare(url, path));
        ASSERT_TRUE(downloader.transfer({}, {}));
        first_validator = downloader.validator();
        ASSERT_FALSE(first_validator.empty());
    }
    const auto first_size = static_cast<std::int64_t>(first.size());
    struct Case {
        const char* what;
        std::string on_disk;
        std::string validator;
        std::optional<std::int64_t> full_size;
        int edition;
        Ending ending;
        std::string result;  // the file at the path afterwards
        std::string aside;   // the damaged file moved aside, when one is
    };
    // Walk-through. With a known validator, a changed edition comes back whole. With only the size
    // known, a size that differs from the second edition's is enough to start over. With nothing
    // known, half of the first edition plus the tail of the second is written out, fails the
    // archive check, and is moved aside as `damaged`. A file of the right size but wrong bytes is
    // also moved aside. A file longer than the archive fails and is left where it was.
    const Case cases[] = {
        {"a prefix of the same archive", half, first_validator, first_size, 1, Ending::complete,
         first, ""},
        {"a prefix the history does not know", half, "", std::nullopt, 1, Ending::complete, first,
         ""},
        {"the whole archive", first, first_validator, first_size, 1, Ending::complete, first, ""},
        {"a prefix of a replaced archive", half, first_validator, first_size, 2, Ending::complete,
         second, ""},
        {"a prefix of a replaced archive, its size known", half, "", first_size, 2,
         Ending::complete, second, ""},
        {"an unknown prefix of a replaced archive", half, "", std::nullopt, 2, Ending::damaged, "",
         half + second.substr(half.size())},
        {"another file of the archive's size", std::string(first.size(), 'z'), "", std::nullopt, 1,
         Ending::damaged, "", std::string(first.size(), 'z')},
        {"a file longer than the archive", first + "more", "", std::nullopt, 1, Ending::failed,
         first + "more", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The site serves the case's edition from here on; the first-edition validator stays in
        // the case data.
        site.set_archive_edition(c.edition);
        TempFolder folder;
        std::string path = folder.file("novel.zip");
        testing::write_file(path, c.on_disk);
        FileDownloader downloader(session);
        ASSERT_TRUE(downloader.prepare(url, path));
        downloader.set_resume_source(c.validator, c.full_size);
        EXPECT_EQ(downloader.transfer({}, {}), c.ending == Ending::complete)
            << downloader.failure_text();
        EXPECT_EQ(downloader.ending(), c.ending);
        EXPECT_EQ(downloader.failure_text().empty(), c.ending == Ending::complete);
        // An empty `result` means no file may remain at the path: a damaged file was moved away,
        // not left behind.
        EXPECT_EQ(std::filesystem::exists(path), !c.result.empty());
        if (!c.result.empty()) {
            EXPECT_TRUE(testing::read_file(path) == c.result);
        }
        // The hash is given only for a complete file, and it is the hash of the bytes now at the
        // path.
        EXPECT_EQ(downloader.sha256(), c.ending == Ending::complete ? digest(c.result) : "");
        EXPECT_EQ(downloader.moved_to().empty(), c.aside.empty());
        if (c.aside.empty()) continue;
        EXPECT_TRUE(testing::read_file(downloader.moved_to()) == c.aside);
        EXPECT_NE(downloader.failure_text().find("the archive is damaged: "), std::string::npos);
        // The next download starts a new file and ends whole.
        ASSERT_TRUE(downloader.prepare(url, path));
        EXPECT_EQ(downloader.downloaded_bytes(), 0);
        EXPECT_TRUE(downloader.transfer({}, {})) << downloader.failure_text();
        EXPECT_TRUE(check_archive(path, std::nullopt).whole);
    }
}

// An archive that arrives whole ends complete with its SHA-256, an encrypted one too (said so,
// its contents unchecked); one whose directory lies about its entries is moved aside as damaged,
// with the reason.
TEST(FileDownloaderTest, AnArchiveEndsCompleteOnlyWhenItsCheckSaysWhole) {
    struct Case {
        const char* fixture;
        Ending ending;
        bool encrypted;
        const char* failure_holds;
    };
    const Case cases[] = {
        {"stored.zip", Ending::complete, false, ""},
        {"zipcrypto.zip", Ending::complete, true, ""},
        {"encrypted.7z", Ending::complete, true, ""},
        {"zip_cd_crc_disagrees.zip", Ending::damaged, false,
         "a.txt: the directory's CRC-32 differs from the local header's"},
        {"zip_cut_in_central_directory.zip", Ending::damaged, false,
         "no end-of-central-directory record"},
        {"zip_directory_displaced_empty.zip", Ending::damaged, false,
         "the central directory is not where the end record points"},
    };
    net::Session session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Fixtures are read from the folder named by LOREVANE_TEST_ARCHIVES; an empty read means a
        // missing fixture, not an empty archive.
        const std::string archive =
            testing::read_file(std::string(LOREVANE_TEST_ARCHIVES) + "/" + c.fixture);
        ASSERT_FALSE(archive.empty());
        TempFolder folder;
        ScriptedServer server;
        server.add_reply(http_reply("HTTP/1.1 200 OK", {}, archive));
        // The local name keeps the fixture's extension, so the .7z fixture is saved under a .7z
        // name and the others under .zip.
        const std::string name =
            std::string("novel") + std::filesystem::path(c.fixture).extension().string();
        std::string path = folder.file(name);
        FileDownloader downloader(session);
        ASSERT_TRUE(downloader.prepare(server.url("/" + name), path));
        EXPECT_EQ(downloader.transfer({}, {}), c.ending == Ending::complete);
        EXPECT_EQ(downloader.ending(), c.ending);
        EXPECT_EQ(downloader.encrypted(), c.encrypted);
        // `find("")` matches at position 0, so cases with an empty `failure_holds` check nothing
        // on this line.
        EXPECT_NE(downloader.failure_text().find(c.failure_holds), std::string::npos)
            << downloader.failure_text();
        if (c.ending == Ending::complete) {
            // The reported hash equals one taken again from the file on disk.
            EXPECT_EQ(downloader.sha256(), file_sha256(path));
            EXPECT_TRUE(testing::read_file(path) == archive);
            EXPECT_EQ(downloader.moved_to(), "");
        } else {
            EXPECT_EQ(downloader.sha256(), "");
            // A damaged archive is gone from its path. Its bytes are whole in the file named by
            // `moved_to`.
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_TRUE(testing::read_file(downloader.moved_to()) == archive);
        }
    }
}

}  // namespace
}  // namespace lorevane::download
