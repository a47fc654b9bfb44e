// Reading a listing page through RegexObject against the floor under it: converting the page
// to UTF-8 with iconv and running the compiled pattern over it with nothing else. Then pages
// whose first MiB is hostile to the listing pattern (long and short lines on which it backtracks
// catastrophically, entries that never end), and the memory that create takes over a page as
// large as a page may be.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <malloc.h>
#include <pcre2.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "listing_page.h"
#include "net/file_descriptor.h"
#include "pattern/regex_object.h"
#include "site/listing.h"
#include "site/site_patterns.h"
#include "support/hostile_listing.h"
#include "text/gbk_text.h"

namespace {

using lorevane::bench::listing_page;
using lorevane::pattern::RegexObject;

const std::string site = "http://127.0.0.1:8790";

struct Page {
    std::string name;
    std::string gbk;
    int novels;
};

void regex_object_run(benchmark::State& state, const Page& page, const std::string& pattern) {
    for (auto _ : state) {
        RegexObject re;
        // As in the program, which lets window messages run while it matches.
        re.set_keep_going([] { return true; });
        re.create(pattern, page.gbk);
        if (re.match_count() != page.novels) {
            state.SkipWithError("wrong number of novels");
            break;
        }
        std::size_t read = 0;
        for (int m = 1; m <= re.match_count(); ++m) {
            for (int g = 1; g <= re.submatch_count(); ++g) {
                const std::string text = re.submatch_text(m, g);
                benchmark::DoNotOptimize(text.data());
                read += text.size();
            }
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.gbk.size()));
}

// The site reader's listing parse: the novels of the page with every field, as the window and
// the command line get them.
void reader_run(benchmark::State& state, const Page& page) {
    for (auto _ : state) {
        const std::vector<lorevane::site::Novel> novels =
            lorevane::site::parse_listing(page.gbk, site, [] { return true; });
        if (static_cast<int>(novels.size()) != page.novels) {
            state.SkipWithError("wrong number of novels");
            break;
        }
        benchmark::DoNotOptimize(novels.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.gbk.size()));
}

// The least any wrapper must do: iconv the page, compile the pattern with JIT, walk the matches
// and read every group's offsets.
void floor_run(benchmark::State& state, const Page& page, const std::string& pattern_utf8) {
    const iconv_t converter = iconv_open("UTF-8", "GBK");
    std::string utf8(page.gbk.size() * 2, '\0');
    for (auto _ : state) {
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(page.gbk.data());
        std::size_t in_left = page.gbk.size();
        char* out = utf8.data();
        std::size_t out_left = utf8.size();
        iconv(converter, &in, &in_left, &out, &out_left);
        const std::size_t length = utf8.size() - out_left;
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(utf8.data());

        int error = 0;
        PCRE2_SIZE error_offset = 0;
        pcre2_compile_context* compile_context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(compile_context, PCRE2_NEWLINE_LF);
        pcre2_code* code = pcre2_compile(
            reinterpret_cast<PCRE2_SPTR>(pattern_utf8.data()), pattern_utf8.size(),
            PCRE2_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &error_offset, compile_context);
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        const std::uint32_t bounds = 2 * pcre2_get_ovector_count(data);
        std::size_t start = 0;
        std::uint32_t options = 0;
        int count = 0;
        std::size_t sum = 0;
        while (pcre2_match(code, subject, length, start, options, data, nullptr) > 0) {
            options = PCRE2_NO_UTF_CHECK;
            ++count;
            for (std::uint32_t i = 0; i < bounds; ++i) sum += ovector[i];
            start = ovector[1];
        }
        benchmark::DoNotOptimize(sum);
        pcre2_match_data_free(data);
        pcre2_code_free(code);
        pcre2_compile_context_free(compile_context);
        if (count != page.novels) {
            state.SkipWithError("wrong number of novels");
            break;
        }
    }
    iconv_close(converter);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.gbk.size()));
}

// Prints the table as usual and keeps each benchmark's CPU time per iteration for the summary
// (the median when the run is repeated). CPU time, because the machine may be shared.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool kept = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
            if (kept && !run.error_occurred && run.iterations > 0) {
                seconds_[run.run_name.function_name] =
                    run.cpu_accumulated_time / static_cast<double>(run.iterations);
            }
        }
    }

    double seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? 0 : found->second;
    }

  private:
    std::map<std::string, double> seconds_;
};

// A figure of /proc/self/status in KiB, such as VmRSS or VmHWM; -1 when it cannot be read.
long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// The resident memory that create with the listing pattern adds at its peak over a page. Runs
// in a child process of its own, which gives back the memory it does not use and sets its
// high-water mark back to its resident size just before create, so that nothing else the
// benchmark holds or held is counted. In MiB; a negative
// figure when it could not be measured.
double create_peak_mib(const std::string& page) {
    lorevane::net::Pipe result_pipe = lorevane::net::make_pipe();
    if (!result_pipe.read_end) return -1;
    const pid_t child = fork();
    if (child == 0) {
        double added = -1;
        // Memory freed earlier stays resident for reuse, and create would reuse it unseen.
        malloc_trim(0);
        std::ofstream refs("/proc/self/clear_refs");
        refs << "5" << std::flush;  // high-water mark := resident size
        const long before = refs ? status_kib("VmRSS") : -1;
        {
            RegexObject re;
            re.create(lorevane::site::listing_pattern(site), page);
            const long peak = status_kib("VmHWM");
            if (before >= 0 && peak >= 0) added = static_cast<double>(peak - before) / 1024.0;
        }
        const ssize_t written = write(result_pipe.write_end.get(), &added, sizeof added);
        _exit(written == sizeof added ? 0 : 1);
    }
    result_pipe.write_end.reset();
    double added = -1;
    if (child < 0 || read(result_pipe.read_end.get(), &added, sizeof added) != sizeof added) {
        added = -1;
    }
    if (child > 0) waitpid(child, nullptr, 0);
    return added;
}

void print_create_memory() {
    constexpr std::size_t cap = 16 * 1024 * 1024;
    // A listing page as close to the cap as whole novels allow.
    const std::size_t unit = (listing_page(site, 16).size() - listing_page(site, 0).size()) / 16;
    int novels = static_cast<int>(cap / unit);
    std::string listing = listing_page(site, novels);
    while (listing.size() > cap) listing = listing_page(site, novels -= 10);
    // Each byte 0x80 (the euro sign) becomes three bytes of UTF-8: the most that a page can grow.
    const std::string euro(cap, '\x80');
    std::printf("Resident memory that create with the listing pattern adds at its peak\n");
    std::printf("%-22s %10s %16s %12s\n", "page", "MiB", "peak added MiB", "x page");
    for (const auto& [name, page] : {std::pair<const char*, const std::string&>{"listing", listing},
                                     {"all 0x80 bytes", euro}}) {
        const double mib = static_cast<double>(page.size()) / (1024.0 * 1024.0);
        const double added = create_peak_mib(page);
        if (added < 0) {
            std::printf("%-22s %10.1f %16s\n", name, mib, "not measured");
        } else {
            std::printf("%-22s %10.1f %16.1f %12.2f\n", name, mib, added, added / mib);
        }
    }
    std::printf("\n");
}

// The longest time a window would go without processing its messages while create reads a page
// as large as a page may be, of each hostile shape: the longest stretch between two calls of
// keep_going, or before the first or after the last. Wall-clock time, on whatever else the
// machine is doing.
void print_keep_going_gaps() {
    using Clock = std::chrono::steady_clock;
    using lorevane::testing::HostileShape;
    constexpr std::size_t size = 16 * 1024 * 1024 - 128 * 1024;
    const std::string tail = listing_page(site, 15);
    std::printf("Longest time without keep_going while create reads a 16 MiB hostile listing\n");
    std::printf("%-20s %10s %12s %14s %10s\n", "page", "calls", "create ms", "longest gap ms",
                "novels");
    for (const auto& [name, shape] : {std::pair{"long_lines", HostileShape::long_lines},
                                      {"short_lines", HostileShape::short_lines},
                                      {"unfinished", HostileShape::unfinished_entries}}) {
        const std::string page = lorevane::testing::hostile_text(site, shape, size) + tail;
        RegexObject re;
        int calls = 0;
        Clock::duration longest{};
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        re.set_keep_going([&] {
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, now - last);
            last = now;
            ++calls;
            return true;
        });
        re.create(lorevane::site::listing_pattern(site), page);
        const Clock::time_point end = Clock::now();
        longest = std::max(longest, end - last);
        const auto ms = [](Clock::duration d) {
            return std::chrono::duration<double, std::milli>(d).count();
        };
        std::printf("%-20s %10d %12.1f %14.1f %10d\n", name, calls, ms(end - start), ms(longest),
                    re.match_count());
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    print_create_memory();
    print_keep_going_gaps();

    // 15 novels make a page of about 65 KB; 240 of the same make about 1 MB.
    const std::vector<Page> pages = {{"listing_65KB", listing_page(site, 15), 15},
                                     {"listing_1MB", listing_page(site, 240), 240}};
    // Each hostile MiB is followed by a listing of 15 novels. After unfinished entries the
    // pattern reads the first novel as the end of the last entry, and finds the other 14.
    using lorevane::testing::HostileShape;
    const std::string tail = listing_page(site, 15);
    const auto hostile = [&tail](const char* name, HostileShape shape) {
        return Page{name, lorevane::testing::hostile_text(site, shape, 1024 * 1024) + tail, 15};
    };
    const std::vector<Page> hostile_pages = {
        hostile("hostile_long_lines", HostileShape::long_lines),
        hostile("hostile_short_lines", HostileShape::short_lines),
        hostile("hostile_unfinished", HostileShape::unfinished_entries)};
    const std::string pattern_gbk = lorevane::site::listing_pattern(site);
    const std::string pattern_utf8 = lorevane::text::to_utf8(pattern_gbk);
    for (const Page& page : pages) {
        benchmark::RegisterBenchmark(("regex_object/" + page.name).c_str(), regex_object_run, page,
                                     pattern_gbk)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("floor/" + page.name).c_str(), floor_run, page, pattern_utf8)
            ->Unit(benchmark::kMicrosecond);
    }
    const Page& reader_page = pages.front();
    benchmark::RegisterBenchmark(("reader/" + reader_page.name).c_str(), reader_run, reader_page)
        ->Unit(benchmark::kMicrosecond);
    // No floor here: a bare match loop spends about 20 ms on each long line, and runs on from
    // every unfinished entry to the end of the page.
    for (const Page& page : hostile_pages) {
        benchmark::RegisterBenchmark(("regex_object/" + page.name).c_str(), regex_object_run, page,
                                     pattern_gbk)
            ->Unit(benchmark::kMillisecond);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf(
        "\nCPU time per page: create with the listing pattern and read every group (RegexObject)"
        "\nagainst iconv, JIT compile and a bare match loop (floor)\n");
    std::printf("%-14s %10s %14s %14s %8s %20s\n", "page", "bytes", "RegexObject us", "floor us",
                "ratio", "RegexObject us/MB");
    for (const Page& page : pages) {
        const double object = reporter.seconds("regex_object/" + page.name);
        const double floor = reporter.seconds("floor/" + page.name);
        if (object == 0 || floor == 0) continue;
        const double megabytes = static_cast<double>(page.gbk.size()) / (1024.0 * 1024.0);
        std::printf("%-14s %10zu %14.1f %14.1f %8.2f %20.1f\n", page.name.c_str(), page.gbk.size(),
                    object * 1e6, floor * 1e6, object / floor, object * 1e6 / megabytes);
    }
    {
        const double reader = reporter.seconds("reader/" + reader_page.name);
        const double floor = reporter.seconds("floor/" + reader_page.name);
        if (reader != 0 && floor != 0) {
            std::printf(
                "\nCPU time per page: the site reader's listing parse (novels with every field)"
                "\nagainst the floor; the target is a ratio of at most 1.0\n");
            std::printf("%-14s %10s %14s %14s %8s\n", "page", "bytes", "reader us", "floor us",
                        "ratio");
            std::printf("%-14s %10zu %14.1f %14.1f %8.2f\n", reader_page.name.c_str(),
                        reader_page.gbk.size(), reader * 1e6, floor * 1e6, reader / floor);
        }
    }
    const Page& listing = pages.back();
    const double floor_per_mib = reporter.seconds("floor/" + listing.name) /
                                 (static_cast<double>(listing.gbk.size()) / (1024.0 * 1024.0));
    std::printf(
        "\nCPU time per MiB: a hostile MiB then a listing of 15 novels (RegexObject), against the"
        "\nfloor of the well-formed %s; the target is 300 ms per MiB\n",
        listing.name.c_str());
    std::printf("%-20s %10s %22s %16s\n", "page", "bytes", "RegexObject ms/MiB", "floor ms/MiB");
    for (const Page& page : hostile_pages) {
        const double object = reporter.seconds("regex_object/" + page.name);
        if (object == 0) continue;
        const double mebibytes = static_cast<double>(page.gbk.size()) / (1024.0 * 1024.0);
        std::printf("%-20s %10zu %22.1f %16.2f\n", page.name.c_str(), page.gbk.size(),
                    object * 1e3 / mebibytes, floor_per_mib * 1e3);
    }
    return 0;
}
