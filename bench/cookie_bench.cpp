// Cookie merging over a response head as large as the transfer layer lets through (1 MiB),
// made of nothing but Set-Cookie lines: every name new, every name the same, and names that
// replace the cookies already held. The merge runs on the window's thread, so a head like this
// must not hold the window for long.
#include <benchmark/benchmark.h>

#include <string>

#include "net/response.h"
#include "net/session.h"

namespace {

constexpr std::size_t head_bytes = 1024 * 1024;

enum class Names { all_new, all_same, replacing_held };

// "Set-Cookie: c12345=v\r\n" and the like until the head is full: about 45,000 lines.
std::string set_cookie_head(Names names) {
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; head.size() < head_bytes - 64; ++i) {
        // Appended piece by piece: GCC 12 warns (-Wrestrict) wrongly on "c" + std::to_string().
        head += "Set-Cookie: ";
        if (names == Names::all_same) {
            head += "same";
        } else {
            head += 'c';
            head += std::to_string(i % 50000);
        }
        head += "=v\r\n";
    }
    return head + "\r\n";
}

// The cookies the caller holds: a thousand of them, which the third shape replaces.
std::string held_cookies() {
    std::string held;
    for (int i = 0; i < 1000; ++i) {
        held += i == 0 ? "c" : "; c";
        held += std::to_string(i);
        held += "=old";
    }
    return held;
}

void merge_over_head(benchmark::State& state, Names names) {
    const std::string head = set_cookie_head(names);
    const std::string held = names == Names::replacing_held ? held_cookies() : "held=1";
    lorevane::net::Session session;
    std::size_t merged_bytes = 0;
    for (auto _ : state) {
        lorevane::net::WebResponse response;
        response.send_cookies = held;
        lorevane::net::handle_response(session, head, {}, true, true, response);
        merged_bytes = response.send_cookies.size();
        benchmark::DoNotOptimize(response);
    }
    state.counters["head_bytes"] = static_cast<double>(head.size());
    state.counters["merged_bytes"] = static_cast<double>(merged_bytes);
}

BENCHMARK_CAPTURE(merge_over_head, all_new, Names::all_new)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(merge_over_head, all_same, Names::all_same)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(merge_over_head, replacing_held, Names::replacing_held)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
