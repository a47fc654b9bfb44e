// Filling the real main window's list (offscreen) with a listing page of 15 novels, without and
// with their marks read from a download history of 10,000 records: five of the 15 novels have a
// complete download, five a partial one, five none. Prints the median time of each fill and
// what the marks add to it; the target is under 1 ms. Wall-clock time, on whatever else the
// machine is doing.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/qt_window_operations.h"
#include "catalogue/novel_marks.h"
#include "catalogue/novel_row.h"
#include "history/history.h"
#include "offscreen_application.h"
#include "text/gbk_text.h"

namespace {

using namespace lorevane;
using Clock = std::chrono::steady_clock;

constexpr int records = 10000;
constexpr int rows = 15;
constexpr int runs = 400;
constexpr const char* site_base_url = "http://127.0.0.1:8790";

// The median of `runs` calls of `fill`, in milliseconds.
double median_milliseconds(const std::function<void()>& fill) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        fill();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

site::Novel novel(int n) {
    site::Novel made;
    made.id = std::to_string(230001 + n);
    made.title = text::gbk("测试小说第") + text::decimal(n) + text::gbk("部");
    made.author = text::gbk("无名氏");
    made.size = "1.2MB";
    made.publisher = text::gbk("发布者");
    made.time = "2026-12-13";
    made.synopsis = text::gbk("一段简介。");
    made.link_prefix = std::string(site_base_url) + "/post/";
    return made;
}

// A history of `records` downloads of the site in `folder`; of the listed novels, the first
// five have a complete download, the next five a partial one, with their files in place.
std::unique_ptr<history::History> make_history(const std::filesystem::path& folder) {
    auto made = history::History::open(
        (folder / "history.sqlite3").string(),
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    for (int n = 0; n < records; ++n) {
        history::Record record;
        record.site = site_base_url;
        record.id = std::to_string(230001 + (n < 10 ? n : rows + n));
        record.title = text::gbk("测试小说") + record.id;
        record.path = (folder / (record.id + ".zip")).string();
        record.state = n < 5 || n >= 10 ? history::State::complete : history::State::partial;
        record.bytes = 1000;
        record.full_size = record.state == history::State::complete ? 1000 : 4000;
        if (n < 10) std::ofstream(record.path) << std::string(1000, 'z');
        made->download_ended(record);
    }
    return made;
}

}  // namespace

int main() {
    const auto application = bench::offscreen_application("marks_bench");

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("marks_bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const Clock::time_point made_at = Clock::now();
    const auto history = make_history(folder);
    const double making = std::chrono::duration<double>(Clock::now() - made_at).count();

    app::QtWindowOperations windows;
    windows.set_window_builder(ui::Window::main, [] { return new app::MainWindow; });
    windows.load_window(ui::Window::main);
    std::vector<site::Novel> page;
    for (int n = 0; n < rows; ++n) page.push_back(novel(n));

    novels::NovelList novels;
    const auto fill = [&windows, &novels, &page] {
        catalogue::clear_novels(windows, novels);
        for (const site::Novel& listed : page) {
            catalogue::append_novel(windows, novels, novels.latest_load(), listed);
        }
    };
    const auto fill_and_mark = [&windows, &history, &novels, &fill] {
        fill();
        catalogue::mark_novel_rows(windows, *history, site_base_url, novels, 0);
    };
    // Warm both up: the first marks draw the symbols and prepare the query.
    fill_and_mark();
    const double plain = median_milliseconds(fill);
    const double marked = median_milliseconds(fill_and_mark);
    const double query = median_milliseconds([&history, &page] {
        std::vector<std::string> ids;
        for (const site::Novel& listed : page) ids.push_back(listed.id);
        if (history->marks(site_base_url, ids).size() != 10) std::abort();
    });

    std::printf(
        "Filling the main window's list with %d novels, marks read from a history of %d "
        "records (%.1f s to write); medians of %d fills; the target is under 1 ms added\n",
        rows, records, making, runs);
    std::printf("%-28s %10s\n", "fill", "ms");
    std::printf("%-28s %10.3f\n", "without marks", plain);
    std::printf("%-28s %10.3f\n", "with marks", marked);
    std::printf("%-28s %10.3f\n", "marks add", marked - plain);
    std::printf("%-28s %10.3f\n", "of which the history query", query);
    windows.destroy_window(ui::Window::main);
    std::filesystem::remove_all(folder);
    return marked - plain < 1.0 ? 0 : 1;
}
