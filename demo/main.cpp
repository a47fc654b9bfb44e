// lorevane-demo-site [--offer-version V] [--changed-listing] [--archive-edition N] [port]:
// serves the demo site on
// 127.0.0.1 until SIGINT or SIGTERM. The first line of output is the port (useful with port 0);
// then one line per request. With --offer-version the version page lists V above the released
// versions, so the program offers it at start-up; with --changed-listing the listing pages come
// in markup the program no longer reads, as from a site that changed them; with
// --archive-edition the archives hold revised texts, and the pages show the edition's time, as
// after the site replaced them.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "demo/demo_site.h"
#include "text/gbk_text.h"

namespace {

constexpr int default_port = 8790;

void print_usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: lorevane-demo-site [--offer-version V] [--changed-listing]\n"
                 "                          [--archive-edition N] [port]\n"
                 "Serves a made-up novel site on 127.0.0.1 until SIGINT or SIGTERM.\n"
                 "  port               the port to listen on (default %d, 0: any free port)\n"
                 "  --offer-version V  list version V above the released ones\n"
                 "  --changed-listing  serve listing pages in markup the program no longer "
                 "reads\n"
                 "  --archive-edition N  serve the archives in edition N (default 1): revised "
                 "texts, and from 2 on the pages show the edition's time\n"
                 "  --help             print this and exit\n",
                 default_port);
}

bool parse_port(std::string_view text, int& port) {
    const std::optional<std::int64_t> number = lorevane::text::whole_number(text);
    if (!number || *number > 65535) return false;
    port = static_cast<int>(*number);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int port = default_port;
    bool port_given = false;
    std::string offered_version;
    bool changed_listing = false;
    std::int64_t edition = 1;
    bool usage_error = false;
    for (int i = 1; i < argc && !usage_error; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            print_usage(stdout);
            return 0;
        }
        if (argument == "--offer-version" && i + 1 < argc && argv[i + 1][0] != '\0') {
            offered_version = argv[++i];
        } else if (argument == "--changed-listing") {
            changed_listing = true;
        } else if (argument == "--archive-edition" && i + 1 < argc) {
            const std::optional<std::int64_t> number = lorevane::text::whole_number(argv[++i]);
            if (!number || *number < 1 || *number > 1000) usage_error = true;
            edition = number.value_or(1);
        } else if (!port_given && parse_port(argument, port)) {
            port_given = true;
        } else {
            usage_error = true;
        }
    }
    if (usage_error) {
        print_usage(stderr);
        return 2;
    }

    // Blocked before the server threads exist, so they inherit the mask and sigwait below
    // receives the signal.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    lorevane::demo::DemoSite site;
    site.set_offered_version(offered_version);
    site.set_changed_listing(changed_listing);
    site.set_archive_edition(static_cast<int>(edition));
    site.set_request_listener([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    if (!site.start(port)) {
        std::fprintf(stderr, "lorevane-demo-site: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%d\n", site.port());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    site.stop();
    return 0;
}
