// The reader's window on the generated novel of book_open_bench (about 50 MB in GB18030, 5
// volumes of 1,000 chapters, in a zip), offscreen:
//   the first chapter shown after the window is made (a first look at the book's start, with
//   an empty books cache) and the whole book shown, with an empty books cache and from it,
//   with the longest time the window's thread went without its messages meanwhile;
//   a page turn (mean and slowest of 500);
//   every hit of a two-character word listed, and found by the books library alone;
//   the process's peak resident memory with the book open.
//
// reader_bench [MB]   (default 50)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/reader_window.h"
#include "books/book_search.h"
#include "download/sha256_hasher.h"
#include "offscreen_application.h"

namespace {

using namespace lorevane;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

double peak_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct Opening {
    // Text first shown, whether the first look or the whole book.
    double first_ms = 0;
    double shown_ms = 0;
    // Making and showing the window, before the book is read; the first window of a process
    // also loads its fonts then.
    double made_ms = 0;
    // The longest the window went without its messages after it was shown, while the book was
    // read and indexed.
    double longest_gap_ms = 0;
    bool ok = false;
};

// Makes the window and runs its messages until the book is shown.
Opening open(const app::ReaderSources& sources, std::unique_ptr<app::ReaderWindow>& window) {
    Opening opening;
    const Clock::time_point start = Clock::now();
    window = std::make_unique<app::ReaderWindow>(sources);
    window->resize(900, 640);
    window->show();
    Clock::time_point last = Clock::now();
    opening.made_ms = milliseconds(last - start);
    while (window->loading()) {
        QApplication::processEvents();
        const Clock::time_point now = Clock::now();
        if (opening.first_ms == 0 && window->book() != nullptr)
            opening.first_ms = milliseconds(now - start);
        opening.longest_gap_ms = std::max(opening.longest_gap_ms, milliseconds(now - last));
        last = now;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        last = Clock::now();
    }
    opening.shown_ms = milliseconds(Clock::now() - start);
    if (opening.first_ms == 0) opening.first_ms = opening.shown_ms;
    opening.ok = window->book() != nullptr;
    return opening;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string megabytes = argc > 1 ? argv[1] : "50";
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("reader_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    const std::string cache_home = (work / "cache").string();
    ::setenv("XDG_CACHE_HOME", cache_home.c_str(), 1);
    const std::string path = (work / "novel.zip").string();
    const std::string make = std::string(LOREVANE_BOOK_OPEN_BENCH) + " make '" + path + "' " +
                             std::to_string(std::atoi(megabytes.c_str()));
    if (std::system(make.c_str()) != 0) return 1;
    const auto application = bench::offscreen_application("reader_bench");

    app::ReaderSources sources;
    sources.path = path;
    sources.title = "小说";
    sources.sha256 = download::file_sha256(path);
    sources.cache_folder = cache_home + "/lorevane/books";
    std::printf("the reader on a novel of %.1f MB in GB18030 in a zip\n",
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);

    std::unique_ptr<app::ReaderWindow> window;
    const Opening first = open(sources, window);
    window.reset();
    const Opening again = open(sources, window);
    if (!first.ok || !again.ok) return 1;
    std::printf("  first chapter shown, empty cache      %8.1f ms  (a first look at its start)\n",
                first.first_ms);
    std::printf(
        "  whole book shown, empty cache         %8.1f ms  (window made and shown in %.1f ms, then "
        "longest without messages %.1f ms)\n",
        first.shown_ms, first.made_ms, first.longest_gap_ms);
    std::printf(
        "  first chapter shown, from the cache   %8.1f ms  (window made and shown in %.1f ms, then "
        "longest without messages %.1f ms)\n",
        again.shown_ms, again.made_ms, again.longest_gap_ms);

    constexpr int turns = 500;
    double slowest = 0;
    const Clock::time_point turning = Clock::now();
    for (int i = 0; i < turns; ++i) {
        const Clock::time_point start = Clock::now();
        window->next_page();
        slowest = std::max(slowest, milliseconds(Clock::now() - start));
    }
    std::printf(
        "  page turn                             %8.3f ms mean, %.3f ms slowest (%d turns, "
        "to chapter %zu)\n",
        milliseconds(Clock::now() - turning) / turns, slowest, turns, window->chapter() + 1);

    const Clock::time_point searching = Clock::now();
    const std::size_t listed = window->search(QStringLiteral("城市")).size();
    const double search_ms = milliseconds(Clock::now() - searching);
    const Clock::time_point finding = Clock::now();
    const std::size_t found = books::find_in_book(*window->book(), "城市").size();
    std::printf(
        "  search 城市, every hit listed         %8.1f ms  (%zu hits; found alone in %.1f ms, "
        "%zu)\n",
        search_ms, listed, milliseconds(Clock::now() - finding), found);
    std::printf("  peak resident memory with the book open %6.1f MiB\n", peak_mib());
    std::printf(
        "  targets: shown under 300 ms (empty cache) and 100 ms (cache); a page turn under 16 ms; "
        "under 30 ms without messages; search under 200 ms; memory under 300 MiB\n");
    window.reset();
    std::filesystem::remove_all(work);
    return 0;
}
