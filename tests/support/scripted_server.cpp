/*
 * Runs a one-thread HTTP test server and the helpers that build its replies. The constructor binds
 * a listener to a loopback port chosen by the system and starts serve, which accepts connections
 * one after another and hands each to serve_connection. That reads the head and its Content-Length
 * body, records the request, takes a queued reply or else calls the handler outside the lock, then
 * writes the bytes and any delayed pieces. A byte the destructor writes to stop_pipe_ wakes every
 * poll in the thread, so serve ends before the join. The mutex guards the queue, handler, request
 * log and counters shared with the test thread.
 */
#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace lorevane::testing {
namespace {

// Folds ASCII letters only, and goes through unsigned char so bytes above 127 never reach tolower
// as negative values.
std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Bytes of body the request head announces.
std::size_t content_length(std::string_view head) {
    const std::string folded = lower(head);
    // Searching the lowercased head with the leading CR LF matches the header name in any case,
    // but only where it starts a line, so the request line itself never matches.
    const std::size_t at = folded.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    // 17 is the length of the searched text; for a line "Content-Length: 12" the loop skips the
    // space and length becomes 12.
    std::size_t begin = at + 17;
    while (begin < folded.size() && folded[begin] == ' ') ++begin;
    std::size_t length = 0;
    // from_chars stops at the first non-digit and leaves length at 0 when no digit follows, so a
    // garbled value means no body.
    std::from_chars(folded.data() + begin, folded.data() + folded.size(), length);
    return length;
}

void send_all(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL keeps a peer that hung up from raising SIGPIPE; send may take fewer bytes
        // than asked, hence the loop, and zero or an error ends the send silently.
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int bound_port(int socket) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

net::FileDescriptor tcp_socket() {
    return net::FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

// A TCP socket bound to 127.0.0.1 on a free port.
net::FileDescriptor bound_socket() {
    net::FileDescriptor socket = tcp_socket();
    if (!socket) throw std::runtime_error("scripted server: no socket");
    // Port 0 lets the system pick any free port; bound_port reads back which one it chose.
    const sockaddr_in address = loopback(0);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("scripted server: bind failed");
    }
    return socket;
}

}  // namespace

Reply http_reply(std::string_view status_line, const std::vector<std::string>& headers,
                 std::string_view body) {
    Reply reply;
    reply.bytes = std::string(status_line) + "\r\n";
    // Records whether the caller already framed the body with Content-Length or Transfer-Encoding,
    // matched in any case, so no second length is added.
    bool framed = false;
    for (const std::string& header : headers) {
        const std::string folded = lower(header);
        framed = framed || folded.starts_with("content-length:") ||
                 folded.starts_with("transfer-encoding:");
        reply.bytes += header + "\r\n";
    }
    // With no headers and body "hi", the reply is the status line, "Content-Length: 2", an empty
    // line and "hi".
    if (!framed) reply.bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    reply.bytes += "\r\n";
    reply.bytes += body;
    return reply;
}

Reply silence() {
    return Reply{{}, Reply::After::hold};
}

Reply forwarded(const std::string& request) {
    const Reply refused = http_reply("HTTP/1.1 502 Bad Gateway", {}, "");
    constexpr std::string_view origin = "http://127.0.0.1:";
    // Without a space, find returns npos and adding 1 wraps to 0, which the next check treats as a
    // malformed request.
    const std::size_t target = request.find(' ') + 1;
    if (target == 0 || request.compare(target, origin.size(), origin) != 0) return refused;
    const std::size_t port_at = target + origin.size();
    int port = 0;
    const auto [port_end, error] =
        std::from_chars(request.data() + port_at, request.data() + request.size(), port);
    // The port must be followed directly by a slash, so an absolute target without a path is
    // refused as well.
    if (error != std::errc() || *port_end != '/') return refused;
    const std::string_view method(request.data(), target);
    const std::string_view rest(port_end, request.data() + request.size() - port_end);

    const net::FileDescriptor connection = tcp_socket();
    if (!connection) return refused;
    const sockaddr_in address = loopback(port);
    if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
        0) {
        return refused;
    }
    send_all(connection.get(), std::string(method) + std::string(rest));
    Reply reply;
    char buffer[4096];
    pollfd watched{connection.get(), POLLIN, 0};
    // An origin that stalls for ten seconds has failed its test already.
    while (::poll(&watched, 1, 10000) > 0) {
        const ssize_t received = ::recv(connection.get(), buffer, sizeof buffer, 0);
        // The origin closing or an error ends reading; whatever arrived so far, possibly nothing,
        // becomes the reply.
        if (received <= 0) break;
        reply.bytes.append(buffer, static_cast<std::size_t>(received));
    }
    return reply;
}

// The listener is bound during member initialisation, and the thread starts only after the listen,
// the pipe check and the port lookup.
ScriptedServer::ScriptedServer() : listener_(bound_socket()), stop_pipe_(net::make_pipe()) {
    if (::listen(listener_.get(), 16) != 0 || !stop_pipe_.write_end) {
        throw std::runtime_error("scripted server: cannot listen");
    }
    port_ = bound_port(listener_.get());
    thread_ = std::thread(&ScriptedServer::serve, this);
}

ScriptedServer::~ScriptedServer() {
    const char stop = 's';
    // The byte is never read, so the pipe stays readable and every later poll in the thread also
    // sees the stop.
    if (::write(stop_pipe_.write_end.get(), &stop, 1) != 1) {
        // The thread only ends through the pipe; without it, joining would hang.
        std::terminate();
    }
    thread_.join();
}

std::string ScriptedServer::url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

void ScriptedServer::add_reply(Reply reply) {
    const std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
}

void ScriptedServer::set_handler(std::function<Reply(const std::string&)> handler) {
    const std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<std::string> ScriptedServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

int ScriptedServer::connection_count() const {
    const std::lock_guard lock(mutex_);
    return connections_;
}

int ScriptedServer::replies_sent() const {
    const std::lock_guard lock(mutex_);
    return replies_sent_;
}

// False once the server is stopping; true when `descriptor` has data, an end or an error.
bool ScriptedServer::wait_out(int connection, std::chrono::milliseconds pause) const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + pause;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return true;
        pollfd watched[] = {{connection, POLLIN, 0}, {stop_pipe_.read_end.get(), POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return false;
        // A timeout ends the loop at the next deadline check; EINTR retries with only the time
        // left.
        if (ready <= 0) continue;
        if (watched[1].revents != 0) return false;
        char byte = 0;
        // Data from the client during a pause is read one byte at a time and dropped; an end of
        // stream or an error means the client hung up.
        if (::recv(connection, &byte, 1, MSG_DONTWAIT) <= 0) return false;
    }
}

bool ScriptedServer::wait_readable(int descriptor) const {
    pollfd watched[] = {{descriptor, POLLIN, 0}, {stop_pipe_.read_end.get(), POLLIN, 0}};
    // Blocks with no timeout until the descriptor or the stop pipe is readable; when both are,
    // stopping wins.
    while (::poll(watched, 2, -1) < 0) {
        if (errno != EINTR) return false;
    }
    return watched[1].revents == 0;
}

void ScriptedServer::serve() {
    // One connection at a time: a held connection keeps the next client waiting in the listen
    // backlog until it hangs up.
    while (wait_readable(listener_.get())) {
        const net::FileDescriptor connection(
            ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) continue;
        {
            const std::lock_guard lock(mutex_);
            ++connections_;
        }
        serve_connection(connection.get());
    }
}

void ScriptedServer::serve_connection(int connection) {
    std::string request;
    std::size_t wanted = std::string::npos;
    char buffer[4096];
    // For a head ending at offset 40 with Content-Length 5, wanted becomes 40 + 4 + 5 = 49, and
    // reading goes on until at least 49 bytes arrived.
    while (wanted == std::string::npos || request.size() < wanted) {
        if (!wait_readable(connection)) return;
        const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0) break;
        request.append(buffer, static_cast<std::size_t>(received));
        const std::size_t head_end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && head_end != std::string::npos) {
            wanted = head_end + 4 + content_length(std::string_view(request).substr(0, head_end));
        }
    }
    // A connection that sent nothing is neither recorded nor answered.
    if (request.empty()) return;

    Reply reply;
    std::function<Reply(const std::string&)> handler;
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
        // A queued reply takes precedence over the handler; with neither, the request is still
        // recorded but the connection closes unanswered.
        if (!replies_.empty()) {
            reply = std::move(replies_.front());
            replies_.pop_front();
        } else if (handler_) {
            handler = handler_;
        } else {
            return;
        }
    }
    // The handler was copied and runs after the lock is released, so it may block, as forwarded
    // does, or call add_reply or set_handler without deadlock.
    if (handler) reply = handler(request);
    send_all(connection, reply.bytes);
    for (const Reply::Later& piece : reply.later) {
        // A stop or hang-up during a pause abandons the remaining pieces, and the reply is then
        // not counted in replies_sent.
        if (!wait_out(connection, piece.pause)) return;
        send_all(connection, piece.bytes);
    }
    {
        const std::lock_guard lock(mutex_);
        ++replies_sent_;
    }
    if (reply.after == Reply::After::hold) {
        // Holding reads and drops whatever the client sends until it hangs up, an error occurs or
        // the server stops.
        while (wait_readable(connection)) {
            if (::recv(connection, buffer, sizeof buffer, 0) <= 0) break;
        }
    }
}

Reply trickle(std::string head, std::string_view piece, int count, std::chrono::milliseconds every,
              Reply::After after) {
    Reply reply{std::move(head), after};
    // A negative count gives no pieces; each pause counts from the previous send, so three pieces
    // every 100 ms follow the head after roughly 100, 200 and 300 ms.
    reply.later.assign(static_cast<std::size_t>(std::max(count, 0)),
                       Reply::Later{every, std::string(piece)});
    return reply;
}

int closed_port() {
    // The port comes from a socket that is bound but never put into listening.
    return bound_port(bound_socket().get());
}

bool accepts_connections(int port) {
    const net::FileDescriptor probe = tcp_socket();
    const sockaddr_in address = loopback(port);
    return probe &&
           ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace lorevane::testing
