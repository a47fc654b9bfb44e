// A download history of 200,000 complete downloads whose files are not there, listed the ways a
// user lists it: `lorevane-cli history`, `lorevane-cli --json history` and `lorevane-cli verify`
// as child processes (their output thrown away), each timed on the wall clock with its peak
// resident memory (and user and system time) from the kernel; and the library window opened on
// it (offscreen) until it has drawn its rows, then sorted by title and read again, with the
// longest the window went without its messages. Wall-clock times, on whatever else the machine
// is doing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/library_window.h"
#include "history/history.h"
#include "offscreen_application.h"
#include "settings/user_folders.h"
#include "text/gbk_text.h"

namespace {

using namespace lorevane;
using Clock = std::chrono::steady_clock;

constexpr int record_count = 200000;
constexpr const char* site_base_url = "http://127.0.0.1:8790";

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The history at the data folder's place, written as downloads write it.
void write_history(const std::string& folder) {
    const std::unique_ptr<history::History> history = history::History::open(
        settings::history_path(),
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    std::int64_t now = 1'700'000'000;
    history->set_clock([&now] { return now; });
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < record_count; ++i) {
        history::Record record;
        record.site = site_base_url;
        record.id = std::to_string(100000 + i);
        record.title = text::gbk("测试小说第") + record.id + text::gbk("部");
        record.author = text::gbk(i % 7 == 0 ? "无名氏" : "某作者");
        record.path = folder + "/books/" + record.id + ".zip";
        record.bytes = 1000 + i;
        record.full_size = record.bytes;
        record.state = history::State::complete;
        record.sha256 = std::string(64, 'a');
        record.validator = "\"etag-" + record.id + "\"";
        record.listing_time = "2026-12-13";
        record.listing_size = "1.2MB";
        history->download_ended(record);
        // A few records a second, as a long life of downloads would give.
        if (i % 4 == 0) ++now;
    }
    std::printf("history of %d records written in %.1f s\n", record_count, seconds_since(start));
}

struct Run {
    double seconds = 0;
    // User and system time: on a machine shared with other work, what the wall clock would be
    // on an idle one.
    double cpu_seconds = 0;
    long peak_kib = 0;
    int exit_code = -1;
};

double seconds_of(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// `arguments` as a child process whose output goes nowhere.
Run run_cli(const std::vector<std::string>& arguments) {
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int nowhere = ::open("/dev/null", O_WRONLY);
        ::dup2(nowhere, STDOUT_FILENO);
        ::dup2(nowhere, STDERR_FILENO);
        std::vector<std::string> copies = arguments;
        std::vector<char*> argv;
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
        run.exit_code = WEXITSTATUS(status);
        run.peak_kib = usage.ru_maxrss;
        run.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    }
    run.seconds = seconds_since(start);
    return run;
}

// The longest gap between two turns of the window's event loop while `work` runs, in ms: a
// timer that fires at every turn.
double longest_gap(const std::function<void()>& work, double& total_ms) {
    QElapsedTimer clock;
    double longest = 0;
    qint64 last = 0;
    QTimer beat;
    beat.setInterval(0);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, static_cast<double>(now - last) / 1e6);
        last = now;
    });
    clock.start();
    beat.start();
    work();
    QApplication::processEvents();
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, static_cast<double>(now - last) / 1e6);
    total_ms = static_cast<double>(now) / 1e6;
    return longest;
}

}  // namespace

int main() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lorevane-history-listing-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const std::string folder = pattern;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    write_history(folder);

    const std::string cli = LOREVANE_CLI;
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        double target_seconds;
    } commands[] = {
        {"lorevane-cli history", {cli, "history"}, 2},
        {"lorevane-cli --json history", {cli, "--json", "history"}, 2},
        {"lorevane-cli verify (every file missing)", {cli, "verify"}, 3},
    };
    for (const auto& command : commands) {
        const Run run = run_cli(command.arguments);
        std::printf(
            "%-42s %6.2f s (cpu %.2f s)  peak %6.1f MiB  exit %d   (target under %.0f s "
            "and 64 MiB)\n",
            command.name, run.seconds, run.cpu_seconds, static_cast<double>(run.peak_kib) / 1024,
            run.exit_code, command.target_seconds);
    }

    const auto application = bench::offscreen_application("history_listing_bench");
    const std::unique_ptr<history::History> history =
        history::History::open(settings::history_path(), nullptr);
    std::unique_ptr<app::LibraryWindow> window;
    const app::LibrarySources sources{history.get(), nullptr, site_base_url, {}, nullptr, nullptr};
    double total = 0;
    double gap = longest_gap([&] { app::show_library(window, sources); }, total);
    std::printf(
        "书库 opened and drawn in %.0f ms, the window answering after at most %.0f ms "
        "(target under 300 ms)\n",
        total, gap);
    auto* table = window->findChild<QTableView*>();
    gap = longest_gap(
        [&] { table->sortByColumn(app::LibraryModel::title_column, Qt::AscendingOrder); }, total);
    std::printf("书库 sorted by title in %.0f ms, longest without messages %.0f ms\n", total, gap);
    gap = longest_gap([&] { window->reload(); }, total);
    std::printf("书库 read again in %.0f ms, longest without messages %.0f ms\n", total, gap);
    window.reset();

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
