#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/file_descriptor.h"

// An HTTP server for tests that answers with exactly the bytes a test scripts. It listens on
// 127.0.0.1 on a free port and serves one connection at a time in its own thread: it reads one
// request (head and a Content-Length body), records its raw bytes, sends the reply's bytes and
// then ends or holds the connection.
namespace lorevane::testing {

struct Reply {
    enum class After {
        close,  // end the connection: a Content-Length longer than the bytes cuts the body
        hold,   // keep the connection open without sending more, until the client hangs up
    };

    // Bytes sent after a pause, once the bytes before them went out.
    struct Later {
        std::chrono::milliseconds pause{0};
        std::string bytes;
    };

    std::string bytes;
    After after = After::close;
    // Sent after `bytes`, in order, each after its pause; a client that hangs up ends them.
    std::vector<Later> later = {};
};

// `head` at once, then `piece` `count` times, one every `every`.
Reply trickle(std::string head, std::string_view piece, int count, std::chrono::milliseconds every,
              Reply::After after = Reply::After::close);

// A reply of status line, header lines (each given without CR LF) and body; Content-Length
// is added unless `headers` name one themselves.
Reply http_reply(std::string_view status_line, const std::vector<std::string>& headers,
                 std::string_view body);

// Nothing at all: the request is read and the connection is held.
Reply silence();

// What a forward proxy answers: `request`, in absolute form ("GET http://127.0.0.1:port/path
// HTTP/1.1"), goes to that port of 127.0.0.1 in origin form, and the origin's bytes up to its
// end of the connection come back as they are; any other request gets a 502. As a handler it
// makes a ScriptedServer a proxy that keeps a log of what it carried.
Reply forwarded(const std::string& request);

class ScriptedServer {
  public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `target`.
    std::string url(std::string_view target = "/") const;

    // Each connection takes the next queued reply; when the queue is empty the handler
    // answers, and without a handler the connection is closed unanswered.
    void add_reply(Reply reply);
    void set_handler(std::function<Reply(const std::string& request)> handler);

    // The raw bytes of every request read so far, in order.
    std::vector<std::string> requests() const;
    int connection_count() const;
    // Replies whose bytes have all been handed to the connection (the client may still be
    // reading the last of them).
    int replies_sent() const;

  private:
    void serve();
    void serve_connection(int connection);
    bool wait_readable(int descriptor) const;
    // False when the server stops or the client hangs up within `pause`.
    bool wait_out(int connection, std::chrono::milliseconds pause) const;

    net::FileDescriptor listener_;
    net::Pipe stop_pipe_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::deque<Reply> replies_;
    std::function<Reply(const std::string&)> handler_;
    std::vector<std::string> requests_;
    int connections_ = 0;
    int replies_sent_ = 0;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (connecting to it is refused); free to bind.
int closed_port();

// True when something accepts connections on the port of 127.0.0.1.
bool accepts_connections(int port);

}  // namespace lorevane::testing
