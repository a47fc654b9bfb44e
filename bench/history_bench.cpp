// The marks of one listing page (15 novels) read from a history of 10,000 records, as the
// window and lorevane-cli read them each time a page fills the list: one query and a file
// status per recorded novel. Both the page whose every novel was downloaded and the page of
// which none was are measured, on a warm history and on one just opened.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "history/history.h"

namespace {

using lorevane::history::History;
using lorevane::history::Record;
using lorevane::history::State;

constexpr int record_count = 10000;
constexpr int page_rows = 15;
constexpr const char* site = "http://127.0.0.1:8790";

// What the history says of itself goes to standard error.
void print_line(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// A temporary folder holding the history and the page's files, removed at the end.
struct Fixture {
    std::string folder;
    std::string path;

    Fixture() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lorevane-history-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        path = folder + "/history.sqlite3";
        const std::unique_ptr<History> history = History::open(path, print_line);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < record_count; ++i) {
            Record record;
            // Two sites, so that the site is part of every lookup.
            record.site = i % 2 == 0 ? site : "http://mirror.example";
            record.id = std::to_string(230000 + i / 2);
            record.title = "novel " + record.id;
            record.path = folder + "/" + record.id + ".zip";
            record.bytes = 4096;
            record.full_size = 4096;
            record.state = i % 3 == 0 ? State::partial : State::complete;
            history->download_ended(record);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("history of %d records written in %.2f s (%.0f µs a write)\n", record_count,
                    seconds, seconds * 1e6 / record_count);
        // The files of the first page exist with their recorded size.
        for (int i = 0; i < page_rows; ++i) {
            std::ofstream(folder + "/" + std::to_string(230000 + i) + ".zip")
                << std::string(4096, 'z');
        }
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

std::vector<std::string> page_ids(int first) {
    std::vector<std::string> ids;
    for (int i = 0; i < page_rows; ++i) ids.push_back(std::to_string(first + i));
    return ids;
}

void marks_of_a_page(benchmark::State& state, int first_id) {
    const std::unique_ptr<History> history = History::open(fixture().path, print_line);
    const std::vector<std::string> ids = page_ids(first_id);
    std::size_t marked = 0;
    for (auto _ : state) {
        const auto marks = history->marks(site, ids);
        marked = marks.size();
        benchmark::DoNotOptimize(marks);
    }
    state.counters["records"] = record_count;
    state.counters["marked"] = static_cast<double>(marked);
}

void open_and_read_marks(benchmark::State& state) {
    const std::vector<std::string> ids = page_ids(230000);
    for (auto _ : state) {
        const std::unique_ptr<History> history = History::open(fixture().path, print_line);
        benchmark::DoNotOptimize(history->marks(site, ids));
    }
}

}  // namespace

BENCHMARK_CAPTURE(marks_of_a_page, every_novel_downloaded, 230000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(marks_of_a_page, none_downloaded, 900000)->Unit(benchmark::kMicrosecond);
BENCHMARK(open_and_read_marks)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
