// lorevane-demo-site [--offer-version V] [port]: serves the demo site on 127.0.0.1 until
// SIGINT or SIGTERM. The first line of output is the port (useful with port 0); then one line
// per request. With --offer-version the version page lists V above the released versions, so
// the program offers it at start-up.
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
    bool usage_error = false;
    for (int i = 1; i < argc && !usage_error; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--offer-version" && i + 1 < argc && argv[i + 1][0] != '\0') {
            offered_version = argv[++i];
        } else if (!port_given && parse_port(argument, port)) {
            port_given = true;
        } else {
            usage_error = true;
        }
    }
    if (usage_error) {
        std::fprintf(stderr,
                     "usage: lorevane-demo-site [--offer-version V] [port]   (default port %d, "
                     "0: any free port)\n",
                     default_port);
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
