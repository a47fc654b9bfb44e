/*
 * Checks decide_reply, which takes a reply's status, its raw head and the length already on disk,
 * and says whether the body is appended, the file restarted, the download taken as complete,
 * started over, or the reply refused. Each case builds a head with response_head and compares the
 * action. A refusal must carry a non-empty reason, and any other action must carry none. The
 * announced total is compared only for replies that are not refused. The second test also passes a
 * known full size from the earlier bytes, so a reply announcing a different size leads to
 * start_over or restart.
 */
#include "download/reply_decision.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lorevane::download {
namespace {

// One reply to judge, with the action and total size that decide_reply is expected to give for it.
struct Case {
    const char* what;
    int status;
    std::string head;  // header lines after the status line, each ending in CR LF
    // Bytes already in the file. A 206 is appended only when its range starts exactly here:
    // 100-199 with 100 on disk is appended, while 50-199 or 150-199 is refused.
    std::int64_t file_length;
    ReplyAction action;
    std::int64_t total;  // looked at unless the reply is refused
};

// Builds the whole head: a status line with the same reason phrase "X" every time, the given
// lines, then the empty CR LF line that ends the head.
std::string response_head(int status, const std::string& lines) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + lines + "\r\n";
}

TEST(ReplyDecisionTest, StatusAndHeadDecideWhatIsWritten) {
    const Case cases[] = {
        {"206 at the file's length", 206,
         "Content-Range: bytes 100-199/200\r\nContent-Length: 100\r\n", 100, ReplyAction::append,
         200},
        {"206 for a new file", 206, "content-range: BYTES 0-9/10\r\ncontent-length: 10\r\n", 0,
         ReplyAction::append, 10},
        {"206 beyond 2 GiB", 206,
         "Content-Range: bytes 3000000000-4999999999/5000000000\r\nContent-Length: 2000000000\r\n",
         3000000000, ReplyAction::append, 5000000000},
        {"206 with an unknown size", 206, "Content-Range: bytes 5-9/*\r\nContent-Length: 5\r\n", 5,
         ReplyAction::append, 10},
        {"206 with an unknown size, without a length", 206, "Content-Range: bytes 5-9/*\r\n", 5,
         ReplyAction::append, 10},
        {"206 without a length", 206, "Content-Range: bytes 100-199/200\r\n", 100,
         ReplyAction::append, 200},
        {"200 that is a page", 200, "Content-Type: text/html; charset=gbk\r\n", 0,
         ReplyAction::refuse, 0},
        {"206 that is a page", 206,
         "Content-Range: bytes 100-199/200\r\nContent-Type: Application/XHTML+xml\r\n", 100,
         ReplyAction::refuse, 0},
        {"200 that is a file", 200, "Content-Type: application/zip\r\nContent-Length: 9\r\n", 0,
         ReplyAction::restart, 9},
        {"206 before the file's end", 206,
         "Content-Range: bytes 50-199/200\r\nContent-Length: 150\r\n", 100, ReplyAction::refuse, 0},
        {"206 after the file's end", 206,
         "Content-Range: bytes 150-199/200\r\nContent-Length: 50\r\n", 100, ReplyAction::refuse, 0},
        {"206 without Content-Range", 206, "Content-Length: 100\r\n", 100, ReplyAction::refuse, 0},
        {"206 of several ranges", 206, "Content-Type: multipart/byteranges; boundary=x\r\n", 100,
         ReplyAction::refuse, 0},
        {"206 whose length disagrees with its range", 206,
         "Content-Range: bytes 100-199/200\r\nContent-Length: 20\r\n", 100, ReplyAction::refuse, 0},
        {"206 with a garbled range", 206, "Content-Range: bytes 100-x/200\r\n", 100,
         ReplyAction::refuse, 0},
        {"206 with a range past its size", 206, "Content-Range: bytes 100-299/200\r\n", 100,
         ReplyAction::refuse, 0},
        {"200 to a range request", 200, "Content-Length: 300\r\n", 100, ReplyAction::restart, 300},
        {"200 without a length", 200, "", 100, ReplyAction::restart, 0},
        {"200 with a length that is no number", 200, "Content-Length: 3x\r\n", 0,
         ReplyAction::refuse, 0},
        {"416 naming the file's length", 416, "Content-Range: bytes */200\r\n", 200,
         ReplyAction::complete, 200},
        {"416 for a file longer than the server's", 416, "Content-Range: bytes */200\r\n", 300,
         ReplyAction::refuse, 0},
        {"416 without a size", 416, "", 200, ReplyAction::refuse, 0},
        {"404", 404, "Content-Length: 10\r\n", 0, ReplyAction::refuse, 0},
        {"500", 500, "", 100, ReplyAction::refuse, 0},
        {"gzip body", 200, "Content-Encoding: gzip\r\nContent-Length: 30\r\n", 0,
         ReplyAction::refuse, 0},
        {"deflate range", 206,
         "Content-Range: bytes 0-9/10\r\nContent-Length: 10\r\nContent-Encoding: deflate\r\n", 0,
         ReplyAction::refuse, 0},
        {"206 whose range is longer than 64 bits can count", 206,
         "Content-Range: bytes 0-9223372036854775807/*\r\nContent-Length: 10\r\n", 0,
         ReplyAction::refuse, 0},
        {"206 whose range is longer than 64 bits can count, without a length", 206,
         "Content-Range: bytes 0-9223372036854775807/*\r\n", 0, ReplyAction::refuse, 0},
        {"206 that would end past what 64 bits can count", 206,
         "Content-Range: bytes 1-9223372036854775807/*\r\n"
         "Content-Length: 9223372036854775807\r\n",
         1, ReplyAction::refuse, 0},
        {"206 that ends at the largest 64-bit size", 206,
         "Content-Range: bytes 1-9223372036854775806/*\r\n"
         "Content-Length: 9223372036854775806\r\n",
         1, ReplyAction::append, 9223372036854775807},
        {"206 with a number past 64 bits", 206, "Content-Range: bytes 0-99999999999999999999/*\r\n",
         0, ReplyAction::refuse, 0},
        {"200 with a length past 64 bits", 200, "Content-Length: 99999999999999999999\r\n", 0,
         ReplyAction::refuse, 0},
        {"identity coding", 206,
         "Content-Range: bytes 0-9/10\r\nContent-Length: 10\r\nContent-Encoding: Identity\r\n", 0,
         ReplyAction::append, 10},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's description, so the failing row can be found in the
        // table.
        SCOPED_TRACE(c.what);
        // The status is given twice, in the head's status line and as its own argument, and the
        // two always agree here.
        const ReplyDecision decision =
            decide_reply(c.status, response_head(c.status, c.head), c.file_length);
        EXPECT_EQ(decision.action, c.action);
        // A refusal names its rule, for the message that reports it.
        EXPECT_EQ(decision.refusal.empty(), c.action != ReplyAction::refuse);
        // Refused cases hold 0 as their total, and that value is not compared.
        if (c.action != ReplyAction::refuse) {
            EXPECT_EQ(decision.total, c.total);
        }
    }
}

// When the bytes on disk came from a file whose full size is known, a reply that announces
// another full size is from another file: it is fetched whole again, nothing written now.
TEST(ReplyDecisionTest, AnotherFullSizeStartsTheFileOver) {
    // These cases have no length field, because every one runs against the same 100 bytes on disk.
    const struct {
        const char* what;
        int status;
        std::string head;
        ReplyAction action;
    } cases[] = {
        {"206 of the same size", 206, "Content-Range: bytes 100-199/200\r\n", ReplyAction::append},
        {"206 of another size", 206, "Content-Range: bytes 100-299/300\r\n",
         ReplyAction::start_over},
        {"206 of an untold size", 206, "Content-Range: bytes 100-199/*\r\n", ReplyAction::append},
        {"416 of a smaller size", 416, "Content-Range: bytes */50\r\n", ReplyAction::start_over},
        {"200 of another size", 200, "Content-Length: 300\r\n", ReplyAction::restart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 100 bytes on disk, from a file known to be 200 bytes long. A 206 of size * cannot
        // contradict that, so it appends. A 416 saying 50 does contradict it, so the file starts
        // over. A 200 restarts either way.
        const ReplyDecision decision = decide_reply(c.status, response_head(c.status, c.head), 100,
                                                    std::optional<std::int64_t>(200));
        EXPECT_EQ(decision.action, c.action);
        // Starting over and restarting are not refusals, so no reason is given.
        EXPECT_TRUE(decision.refusal.empty());
    }
}

}  // namespace
}  // namespace lorevane::download
