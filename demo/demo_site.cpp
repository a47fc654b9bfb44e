#include "demo/demo_site.h"

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "demo/site_pages.h"
#include "demo/site_routes.h"

namespace lorevane::demo {

namespace {

// Set by the routing step of the request this server thread is handling, so that the
// logger, which runs after the reply has gone out, records only what routing did not see
// (requests that the server rejects before routing).
thread_local bool request_recorded = false;

std::string request_line(const httplib::Request& request) {
    // The server leaves the fields empty when it could not read the request line at all.
    if (request.method.empty()) return "(unreadable request line)";
    const std::string line = request.method + " " + request.target + " " + request.version;
    // Control bytes from a garbled request are written out as escapes, so that the log
    // stays one line per request and cannot steer a terminal.
    std::string shown;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char hex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += hex[byte >> 4];
            shown += hex[byte & 0x0F];
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

struct DemoSite::Server {
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    std::atomic<bool> listen_ended{false};
    int port = 0;
    std::string base_url;
    std::string offered_version;
    ListingMarkup listing_markup = ListingMarkup::current;
    // Read by the server's threads; may change while it serves.
    std::atomic<int> archive_edition = 1;

    mutable std::mutex log_mutex;
    std::vector<std::string> log;
    std::function<void(const std::string&)> listener;

    void record(const httplib::Request& request) {
        const std::lock_guard lock(log_mutex);
        log.push_back(request_line(request));
        if (listener) listener(log.back());
    }

    void install_handlers() {
        // The library's default adds SO_REUSEPORT, which would let a second site bind the same
        // port and share its connections; SO_REUSEADDR alone still allows a quick restart.
        http->set_socket_options([](socket_t socket) {
            const int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // Every GET and HEAD is answered here, before the server's own routing. The request
        // is logged first, so a client that has its reply always finds its line in the log.
        http->set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                if (request.method != "GET" && request.method != "HEAD") {
                    return httplib::Server::HandlerResponse::Unhandled;
                }
                record(request);
                request_recorded = true;
                const std::optional<Reply> archive =
                    archive_answer(request.target, request.get_header_value("Range"),
                                   request.get_header_value("If-Range"), archive_edition);
                const Reply reply = archive ? *archive
                                            : answer(base_url, request.target, offered_version,
                                                     listing_markup, archive_edition);
                // The library would cut the body once more by the request's range; the site
                // answers ranges itself.
                const_cast<httplib::Request&>(request).ranges.clear();
                response.status = reply.status;
                if (!reply.content_range.empty()) {
                    response.set_header("Content-Range", reply.content_range);
                }
                if (!reply.etag.empty()) response.set_header("ETag", reply.etag);
                response.set_content(reply.body, reply.content_type);
                return httplib::Server::HandlerResponse::Handled;
            });
        http->set_error_handler([this](const httplib::Request&, httplib::Response& response) {
            if (response.status == 404 && response.body.empty()) {
                const Reply reply = not_found_page(base_url);
                response.set_content(reply.body, reply.content_type);
            }
        });
        http->set_logger([this](const httplib::Request& request, const httplib::Response&) {
            if (!request_recorded) record(request);
            request_recorded = false;
        });
    }

    void stop() {
        if (!thread.joinable()) return;
        http->stop();
        thread.join();
        port = 0;
        base_url.clear();
    }
};

DemoSite::DemoSite() : server_(std::make_unique<Server>()) {}

DemoSite::~DemoSite() {
    stop();
}

DemoSite::DemoSite(DemoSite&&) noexcept = default;

DemoSite& DemoSite::operator=(DemoSite&& other) noexcept {
    if (this != &other) {
        stop();
        server_ = std::move(other.server_);
    }
    return *this;
}

void DemoSite::set_request_listener(std::function<void(const std::string&)> listener) {
    if (!server_) return;
    const std::lock_guard lock(server_->log_mutex);
    server_->listener = std::move(listener);
}

void DemoSite::set_offered_version(std::string version) {
    if (server_ && !server_->thread.joinable()) server_->offered_version = std::move(version);
}

void DemoSite::set_archive_edition(int edition) {
    if (server_) server_->archive_edition = std::max(edition, 1);
}

void DemoSite::set_changed_listing(bool changed) {
    if (server_ && !server_->thread.joinable()) {
        server_->listing_markup = changed ? ListingMarkup::changed : ListingMarkup::current;
    }
}

bool DemoSite::start(int port) {
    if (!server_ || server_->thread.joinable() || port < 0 || port > 65535) return false;
    Server& server = *server_;
    server.http = std::make_unique<httplib::Server>();
    server.install_handlers();
    const int bound = port == 0 ? server.http->bind_to_any_port("127.0.0.1")
                                : (server.http->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        server.http.reset();
        return false;
    }
    server.port = bound;
    server.base_url = "http://127.0.0.1:" + std::to_string(bound);
    server.listen_ended = false;
    server.thread = std::thread([&server] {
        server.http->listen_after_bind();
        server.listen_ended = true;
    });
    // stop() only reaches a server whose accept loop has begun; the bound socket already
    // queues connections meanwhile.
    while (!server.http->is_running() && !server.listen_ended) std::this_thread::yield();
    if (server.listen_ended) {
        server.stop();
        return false;
    }
    return true;
}

void DemoSite::stop() {
    if (server_) server_->stop();
}

int DemoSite::port() const {
    return server_ ? server_->port : 0;
}

std::string DemoSite::base_url() const {
    return server_ ? server_->base_url : std::string();
}

std::vector<std::string> DemoSite::request_log() const {
    if (!server_) return {};
    const std::lock_guard lock(server_->log_mutex);
    return server_->log;
}

void DemoSite::clear_request_log() {
    if (!server_) return;
    const std::lock_guard lock(server_->log_mutex);
    server_->log.clear();
}

}  // namespace lorevane::demo
