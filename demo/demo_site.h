#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The demo site: a small HTTP server on 127.0.0.1 that plays the novel site, for the program
// on a machine without network and for the tests. Pages, search and covers come from the
// made-up catalogue of site_catalogue.h.
namespace lorevane::demo {

class DemoSite {
  public:
    DemoSite();
    ~DemoSite();  // stops the server
    DemoSite(DemoSite&&) noexcept;
    DemoSite& operator=(DemoSite&&) noexcept;
    DemoSite(const DemoSite&) = delete;
    DemoSite& operator=(const DemoSite&) = delete;

    // Called with each request line as it is logged, on a server thread, one call at a time.
    // Set it before start.
    void set_request_listener(std::function<void(const std::string&)> listener);

    // A version newer than the program's that the version page lists above the released ones
    // ("1.08"); none when empty. Set it before start.
    void set_offered_version(std::string version);

    // Listing pages in markup the program's listing pattern no longer finds, as a site that
    // changed its pages would serve them. Set it before start.
    void set_changed_listing(bool changed);

    // The archives in a later edition (from 1): revised texts, so that a file begun from the
    // site before is no longer a prefix of its archive, and from edition 2 on the pages show
    // each novel with the edition's time, as a site that replaced its files would. May be set while
    // the site serves.
    void set_archive_edition(int edition);

    // Listens on 127.0.0.1:`port` (0: any free port) and serves from a thread of its own.
    // Returns once connections are accepted; false when the port cannot be bound or the site
    // already runs.
    bool start(int port = 0);
    void stop();

    int port() const;              // 0 when not running
    std::string base_url() const;  // "http://127.0.0.1:<port>"

    // Request lines seen so far, in order of arrival: "GET /sort/55 HTTP/1.1", the target as
    // it arrived, percent escapes included. A GET or HEAD is logged before its reply goes out;
    // other methods and requests the server rejects unread are logged just after it. Safe to
    // call while the site serves.
    std::vector<std::string> request_log() const;
    void clear_request_log();

  private:
    struct Server;
    std::unique_ptr<Server> server_;
};

}  // namespace lorevane::demo
