// A page choice in the real main window (offscreen) whose listing is 16 MiB of each hostile
// shape, followed by a page of real novels, served from loopback. Prints how long the load took
// and the longest time the window went without processing its messages: the longest stretch
// between two ticks of a 1 ms timer, from the key press that chooses the page to the end of its
// handler. Each shape runs in a process of its own, so that each pays for what a first load in
// the program pays for (memory never touched before). Wall-clock time, on whatever else the
// machine is doing.
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_window.h"
#include "app/main_window_events.h"
#include "app/qt_text.h"
#include "app/qt_window_operations.h"
#include "listing_page.h"
#include "offscreen_application.h"
#include "program_version.h"
#include "support/hostile_listing.h"
#include "support/qt_input.h"
#include "support/scripted_server.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"

namespace {

using namespace lorevane;
using Clock = std::chrono::steady_clock;
using testing::HostileShape;

// Pages as large as a page may be (16 MiB), with room for the novels after the hostile text; in
// UTF-8 the hostile text grows by a sixth.
constexpr std::size_t hostile_bytes = 16 * 1024 * 1024 - 128 * 1024;
constexpr std::size_t hostile_bytes_utf8 = 13 * 1024 * 1024;
constexpr int tail_novels = 15;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The hostile text and then a page of real novels, in GBK, or in UTF-8 with a meta element that
// declares it (the page is then converted to GBK before it is matched).
std::string listing(const std::string& site, HostileShape shape, bool utf8) {
    const std::string page =
        testing::hostile_text(site, shape, utf8 ? hostile_bytes_utf8 : hostile_bytes) +
        bench::listing_page(site, tail_novels);
    if (!utf8) return page;
    return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n" +
           text::to_utf8(page);
}

// Runs one page choice through the real window and prints its line; the exit code says whether
// the novels after the hostile text were all listed.
int run_window(const char* name, HostileShape shape, bool utf8) {
    const auto application = bench::offscreen_application("listing_window_bench");

    testing::ScriptedServer site;
    const std::string page = listing(site.url(""), shape, utf8);
    // The listing; the version page and the details of the row that the load makes current are
    // empty pages.
    site.set_handler([&page](const std::string& request) {
        const bool listing = request.starts_with("GET /sort/");
        return testing::http_reply("HTTP/1.1 200 OK", {}, listing ? page : "<html></html>");
    });
    bench::OffscreenWindows offscreen;
    app::QtWindowOperations& windows = offscreen.windows;
    app::MainWindowEvents events(windows, offscreen.session,
                                 {site.url(""), site.url("/releases"), program_version});
    windows.set_window_builder(ui::Window::main, [&events] {
        auto* window = new app::MainWindow;
        app::route_events(*window, events);
        return window;
    });
    windows.load_window(ui::Window::main);
    app::ProgramWindow* window = windows.window(ui::Window::main);
    if (window == nullptr) return 2;

    windows.set_chosen_item(ui::Window::main, ui::main_controls::category, 0);
    for (const char* number : {"1", "2"})
        windows.add_item(ui::Window::main, ui::main_controls::page, number);
    windows.set_text(ui::Window::main, ui::main_controls::page, "1");

    int ticks = 0;
    Clock::duration longest{};
    Clock::time_point last{};
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    timer.start(1);
    const Clock::time_point start = last = Clock::now();
    testing::press_key(window->control(ui::main_controls::page), Qt::Key_Down);
    const Clock::time_point end = Clock::now();
    longest = std::max(longest, end - last);
    timer.stop();

    const int rows = qobject_cast<QTreeWidget*>(window->control(ui::main_controls::list_view))
                         ->topLevelItemCount();
    std::printf("%-24s %8.1f %12.1f %8d %16.1f %6d\n", name,
                static_cast<double>(page.size()) / (1024.0 * 1024.0), milliseconds(end - start),
                ticks, milliseconds(longest), rows);
    std::fflush(stdout);
    windows.destroy_window(ui::Window::main);
    // After the hostile text the pattern reads the first novel as the end of the last unfinished
    // entry.
    return rows >= tail_novels - 1 ? 0 : 3;
}

}  // namespace

int main() {
    std::printf(
        "A page choice in the real main window whose listing is a 16 MiB hostile page: the load's"
        "\nwall-clock time and the longest time without processing window messages (the longest"
        "\nstretch between two ticks of a 1 ms timer); the target is 100 ms\n");
    std::printf("%-24s %8s %12s %8s %16s %6s\n", "page", "MiB", "load ms", "ticks",
                "longest gap ms", "rows");
    std::fflush(stdout);
    struct Run {
        const char* name;
        HostileShape shape;
        bool utf8;
    };
    int failures = 0;
    for (const Run& run : {Run{"long_lines", HostileShape::long_lines, false},
                           Run{"short_lines", HostileShape::short_lines, false},
                           Run{"unfinished", HostileShape::unfinished_entries, false},
                           Run{"unfinished, utf-8", HostileShape::unfinished_entries, true}}) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) _exit(run_window(run.name, run.shape, run.utf8));
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::printf("%-24s failed\n", run.name);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
