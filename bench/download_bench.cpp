// Downloads a 1 GiB archive (one stored entry, so that it is as large on the wire) from nginx on
// loopback in several ways, each in a process of its own:
// with the curl command-line tool, with curl, openssl dgst and 7z t one after the other (the
// same proofs by the best tools), with FileDownloader alone, through the real download window
// (offscreen) with its progress bar, and with lorevane-cli download from the demo site's
// download page for the file (start-up and that page included, as curl's start-up is). The
// download queue downloads it once with lorevane-cli queue (one job), and three times at once
// with lorevane-cli queue (three jobs) and in the window program (its main window and the
// queue's window offscreen); these are set beside one curl and three curls run at once. The
// program's ways include reading the archive through and hashing it, as every download does.
// Prints each throughput, the ratios to curl, each process's peak resident memory, for the
// downloader and the window the transfer alone and the time from the last byte to the end, and
// for the window program's queue the longest time its thread went without its messages and its
// resident memory before and while the three run.
//
// download_bench [MiB]   (default 1024)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/download_window.h"
#include "app/main_window.h"
#include "app/main_window_events.h"
#include "app/program_queue.h"
#include "app/qt_window_operations.h"
#include "offscreen_application.h"
#ifdef LOREVANE_CLI
#include "demo/site_catalogue.h"
#include "demo/site_pages.h"
#endif
#include "demo/stored_zip.h"
#include "download/download_handlers.h"
#include "download/file_downloader.h"
#include "history/history.h"
#include "net/file_descriptor.h"
#include "net/session.h"
#include "settings/user_folders.h"
#include "support/nginx_server.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"

namespace {

using namespace lorevane;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs with FileDownloader alone; prints the seconds the transfer took and, on a line of its own,
// those from the last byte to the end.
int run_downloader(const std::string& url, const std::string& path) {
    net::Session session;
    download::FileDownloader downloader(session);
    std::string target = path;
    if (!downloader.prepare(url, target)) return 2;
    std::int64_t last_percent = -1;
    const Clock::time_point start = Clock::now();
    const bool done = downloader.transfer([&] { last_percent = downloader.percent_done(); }, {});
    const double elapsed = seconds_since(start);
    downloader.stop();
    std::printf("%.6f\n%.6f\n", elapsed, downloader.check_seconds());
    return done && last_percent == 100 && !downloader.sha256().empty() ? 0 : 3;
}

// Runs through the real download window, offscreen; prints the seconds the click took and those
// of the read-through.
int run_window(const std::string& url, const std::string& folder) {
    const auto application = bench::offscreen_application("download_bench");
    app::QtWindowOperations windows;
    net::Session session;
    download::DownloadHandlers handlers(windows, session, "", text::gbk(folder + ".fixed"));
    windows.set_window_builder(ui::Window::download, [&handlers] {
        auto* window = new app::DownloadWindow;
        app::route_events(*window, handlers);
        return window;
    });
    windows.load_window(ui::Window::download);
    windows.set_title(ui::Window::download, "bench");
    windows.set_text(ui::Window::download, ui::download_controls::address, url);
    windows.set_text(ui::Window::download, ui::download_controls::folder, folder);

    std::string answered;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            answered = text::to_gbk(box->text().toStdString());
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(50);
    // The download runs on its worker; the loop ends once its end is told and its message
    // answered.
    QEventLoop loop;
    double check_seconds = 0;
    double elapsed = 0;
    const Clock::time_point start = Clock::now();
    handlers.set_download_ended([&](const download::DownloadReport& report) {
        elapsed = seconds_since(start);
        check_seconds = report.check_seconds;
        loop.quit();
    });
    handlers.download_clicked();
    loop.exec();
    std::printf("%.6f\n%.6f\n", elapsed, check_seconds);
    return answered == text::gbk("下载完成!") ? 0 : 3;
}

// The resident memory of this process now, in KiB.
long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Queues the novels `ids` (their download pages on `site`) in the window program's queue, with
// its main window and the queue's window open offscreen, and lets the window's message loop run
// until each has ended. Prints the seconds that took, the longest stretch between two ticks of a
// 1 ms timer on the window's thread, and the resident memory (KiB) before the novels were
// queued and at most while they ran.
int run_window_queue(const std::string& site, const std::string& folder,
                     const std::vector<std::string>& ids) {
    const auto application = bench::offscreen_application("download_bench");

    const std::unique_ptr<history::History> history =
        history::History::open(settings::history_path(), {});
    bench::OffscreenWindows offscreen;
    app::QtWindowOperations& windows = offscreen.windows;
    app::MainWindowEvents events(windows, offscreen.session, {site, site + "/releases", 1.0},
                                 nullptr, history.get());
    app::ProgramQueue downloads({settings::history_path(), site, text::gbk(folder), &windows, {}});
    QEventLoop loop;
    std::size_t ended = 0;
    // As the program does: the list's marks follow each end.
    downloads.set_item_ended([&] {
        events.catalogue().refresh_marks();
        if (++ended == ids.size()) loop.quit();
    });
    app::QueueHooks hooks = downloads.hooks();
    events.set_queue(&hooks);
    windows.set_window_builder(ui::Window::main, [&events] {
        auto* window = new app::MainWindow;
        app::route_events(*window, events);
        return window;
    });
    windows.load_window(ui::Window::main);
    downloads.open_window();
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    const long idle_kib = resident_kib();

    std::vector<site::Novel> novels;
    for (const std::string& id : ids) {
        site::Novel novel;
        novel.id = id;
        novel.title = "bench " + id;
        novels.push_back(novel);
    }
    Clock::duration longest{};
    Clock::time_point last{};
    long peak_kib = idle_kib;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        peak_kib = std::max(peak_kib, resident_kib());
    });
    tick.start(1);
    QTimer::singleShot(std::chrono::minutes(10), &loop, &QEventLoop::quit);
    const Clock::time_point start = last = Clock::now();
    downloads.queue_novels(novels);
    loop.exec();
    const double elapsed = seconds_since(start);
    tick.stop();
    std::printf("%.6f\n%.3f\n%ld\n%ld\n", elapsed,
                std::chrono::duration<double, std::milli>(longest).count(), idle_kib, peak_kib);
    windows.destroy_window(ui::Window::main);
    return ended == ids.size() ? 0 : 3;
}

struct Run {
    double seconds = 0;
    // What the child printed after its seconds, one number a line.
    std::vector<double> figures;
    long peak_kib = 0;
    bool ok = false;
};

// Runs each command as a child process, all at once, and waits for them all. The seconds come
// from the wall clock when `timed_outside`, else from the first line that the (one) child
// prints, whose further lines are its figures; the peak memory is the largest child's.
Run run_children(std::vector<std::vector<std::string>> commands, bool timed_outside) {
    net::Pipe output_pipe = net::make_pipe();
    if (!output_pipe.read_end) return {};
    const Clock::time_point start = Clock::now();
    std::vector<pid_t> children;
    for (std::vector<std::string>& arguments : commands) {
        const pid_t child = ::fork();
        if (child == 0) {
            // The pipe's own ends close on exec; the copy on standard output stays.
            ::dup2(output_pipe.write_end.get(), STDOUT_FILENO);
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        children.push_back(child);
    }
    output_pipe.write_end.reset();
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(output_pipe.read_end.get(), buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    output_pipe.read_end.reset();
    Run run;
    run.ok = true;
    for (const pid_t child : children) {
        int status = 0;
        rusage usage{};
        run.ok = ::wait4(child, &status, 0, &usage) == child && run.ok && WIFEXITED(status) &&
                 WEXITSTATUS(status) == 0;
        run.peak_kib = std::max(run.peak_kib, usage.ru_maxrss);
    }
    if (timed_outside) {
        run.seconds = seconds_since(start);
        return run;
    }
    std::istringstream lines(output);
    lines >> run.seconds;
    for (double figure; lines >> figure;) run.figures.push_back(figure);
    return run;
}

std::string self_path() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// An archive of one stored entry of `mebibytes` MiB of bytes that do not compress.
void write_big_archive(const std::string& path, long mebibytes) {
    std::mt19937_64 generator(42);
    std::vector<std::uint64_t> block(1024 * 1024 / 8);
    for (auto& word : block) word = generator();
    std::string content;
    content.reserve(static_cast<std::size_t>(mebibytes) * 1024 * 1024);
    for (long i = 0; i < mebibytes; ++i) {
        block[static_cast<std::size_t>(i) % block.size()] ^= static_cast<std::uint64_t>(i);
        content.append(reinterpret_cast<const char*>(block.data()), block.size() * 8);
    }
    const std::string archive = demo::stored_zip("big.bin", content, 2024, 6, 27);
    std::ofstream(path, std::ios::binary)
        .write(archive.data(), static_cast<std::streamsize>(archive.size()));
}

// Whether `folder` holds `count` files, each of `size` bytes, and nothing else.
bool holds(const std::string& folder, std::size_t count, std::uintmax_t size) {
    std::error_code error;
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file(error) || entry.file_size(error) != size) return false;
        ++found;
    }
    return !error && found == count;
}

// A shell command line of `arguments`, each quoted.
std::string shell_line(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line += ' ';
        line += '\'';
        for (const char c : argument) {
            if (c == '\'')
                line += "'\\''";
            else
                line += c;
        }
        line += '\'';
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--child") == 0) {
        if (argc == 5 && std::strcmp(argv[2], "downloader") == 0)
            return run_downloader(argv[3], argv[4]);
        if (argc == 5 && std::strcmp(argv[2], "window") == 0) return run_window(argv[3], argv[4]);
        if (argc > 5 && std::strcmp(argv[2], "window-queue") == 0)
            return run_window_queue(argv[3], argv[4], {argv + 5, argv + argc});
        return 2;
    }
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 1024;
    if (mebibytes <= 0) {
        std::fprintf(stderr, "usage: download_bench [MiB]\n");
        return 2;
    }
    const std::filesystem::path base = std::filesystem::temp_directory_path() /
                                       ("lorevane-download-bench-" + std::to_string(::getpid()));
    const std::string site = (base / "site").string();
    const std::string work = (base / "nginx").string();
    const std::string out = (base / "out").string();
    const std::string homes = (base / "homes").string();
    for (const auto& folder : {site, work, out, homes}) std::filesystem::create_directories(folder);

    const std::string big = site + "/big.zip";
    write_big_archive(big, mebibytes);
    const auto size = std::filesystem::file_size(big);
    testing::NginxServer nginx(site, work);
    if (!nginx.running()) {
        std::fprintf(stderr, "%s\n", nginx.error().c_str());
        std::filesystem::remove_all(base);
        return 1;
    }
    const std::string url = nginx.url("/big.zip");
    const std::string self = self_path();

    // Each way leaves its copies of the archive in a folder of its own, emptied after each run;
    // a way with a home of its own (the queue's history) starts each run without one.
    struct Way {
        const char* name;
        std::vector<std::vector<std::string>> commands;  // run at once
        bool timed_outside;
        std::size_t copies;
        std::string folder;
        std::string home;
        std::vector<Run> runs;
    };
    std::vector<Way> ways;
    const auto folder_for = [&](const std::string& name) {
        const std::string folder = out + "/" + name;
        std::filesystem::create_directories(folder);
        return folder;
    };
    const auto curls = [&](const char* name, std::size_t count) {
        const std::string folder = folder_for(name);
        Way way{name, {}, true, count, folder, {}, {}};
        for (std::size_t n = 0; n < count; ++n)
            way.commands.push_back(
                {"curl", "-s", "-o", folder + "/curl" + std::to_string(n) + ".zip", url});
        ways.push_back(std::move(way));
    };
    curls("curl command-line tool", 1);
    // What the program proves, by the best tools one after the other: the bytes, their SHA-256,
    // every entry's CRC-32.
    const char* tools_name = "curl, openssl dgst, 7z t";
    {
        const std::string folder = folder_for("tools");
        const std::string file = folder + "/tools.zip";
        ways.push_back({tools_name,
                        {{"sh", "-c",
                          shell_line({"curl", "-s", "-o", file, url}) + " && " +
                              shell_line({"openssl", "dgst", "-sha256", file}) + " >/dev/null && " +
                              shell_line({"7z", "t", file}) + " >/dev/null"}},
                        true,
                        1,
                        folder,
                        {},
                        {}});
    }
    ways.push_back({"FileDownloader",
                    {{self, "--child", "downloader", url, folder_for("downloader") + "/d.zip"}},
                    false,
                    1,
                    out + "/downloader",
                    {},
                    {}});
    ways.push_back({"download window",
                    {{self, "--child", "window", url, folder_for("window")}},
                    false,
                    1,
                    out + "/window",
                    {},
                    {}});
    // The demo site's download pages of three novels, served by nginx where the program asks for
    // them, each leading to a name of the big file of its own.
    std::vector<std::string> ids;
    for (const int id : {230001, 230002, 230003}) {
        const demo::Novel novel = *demo::find_novel(id);
        std::ofstream(site + "/download.php." + std::to_string(id), std::ios::binary)
            << demo::download_page(nginx.url(""), novel).body;
        // The downloader sends the address's text in UTF-8, every byte escaped; nginx looks for
        // the file under the name it decodes.
        const std::filesystem::path archive = site + demo::archive_path(novel);
        std::filesystem::create_directories(archive.parent_path());
        std::filesystem::create_hard_link(big, archive);
        ids.push_back(std::to_string(id));
    }
    const auto home_of = [&](const std::string& name) { return homes + "/" + name; };
    const auto in_home = [](const std::string& home, std::vector<std::string> command) {
        command.insert(command.begin(), {"env", "HOME=" + home, "XDG_DATA_HOME=" + home + "/data"});
        return command;
    };
#ifdef LOREVANE_CLI
    ways.push_back({"lorevane-cli download",
                    {{LOREVANE_CLI, "--site", nginx.url(""), "download", ids.front(), "--name",
                      "cli", "--to", folder_for("cli")}},
                    true,
                    1,
                    out + "/cli",
                    {},
                    {}});
    // Queued and run from a history of its own: both commands are timed.
    const auto cli_queue = [&](const char* name, std::size_t count) {
        const std::string folder = folder_for(name);
        const std::string home = home_of(name);
        std::vector<std::string> add = {LOREVANE_CLI, "--site", nginx.url(""), "queue",
                                        "add",        "--to",   folder};
        add.insert(add.end(), ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(count));
        const std::vector<std::string> run = {LOREVANE_CLI, "--site", nginx.url(""),        "queue",
                                              "run",        "--jobs", std::to_string(count)};
        ways.push_back({name,
                        {{"sh", "-c",
                          shell_line(in_home(home, add)) + " >/dev/null && " +
                              shell_line(in_home(home, run)) + " >/dev/null"}},
                        true,
                        count,
                        folder,
                        home,
                        {}});
    };
    cli_queue("lorevane-cli queue, 1 job", 1);
#endif
    curls("3 curls at once", 3);
#ifdef LOREVANE_CLI
    cli_queue("lorevane-cli queue, 3 jobs", 3);
#endif
    {
        const char* name = "window queue, 3 jobs";
        std::vector<std::string> command = {self, "--child", "window-queue", nginx.url(""),
                                            folder_for(name)};
        command.insert(command.end(), ids.begin(), ids.end());
        ways.push_back({name,
                        {in_home(home_of(name), command)},
                        false,
                        3,
                        out + "/" + name,
                        home_of(name),
                        {}});
    }

    constexpr int rounds = 5;
    // Each round starts with another way, so that none always follows the same one.
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t n = 0; n < ways.size(); ++n) {
            Way& way = ways[(n + static_cast<std::size_t>(round)) % ways.size()];
            if (!way.home.empty()) std::filesystem::create_directories(way.home);
            Run run = run_children(way.commands, way.timed_outside);
            run.ok = run.ok && holds(way.folder, way.copies, size);
            for (const auto& entry : std::filesystem::directory_iterator(way.folder))
                std::filesystem::remove_all(entry.path());
            if (!way.home.empty()) std::filesystem::remove_all(way.home);
            way.runs.push_back(run);
        }
    }

    std::printf("%ld MiB from nginx on 127.0.0.1, %d rounds, median of each\n", mebibytes, rounds);
    // Each way beside curl fetching as many copies at once.
    std::map<std::size_t, double> curl_rates;
    double tools_rate = 0;
    for (Way& way : ways) {
        std::ranges::sort(way.runs, {}, &Run::seconds);
        const Run& median = way.runs[way.runs.size() / 2];
        long peak = 0;
        bool ok = true;
        for (const Run& run : way.runs) {
            peak = std::max(peak, run.peak_kib);
            ok = ok && run.ok;
        }
        const double rate =
            static_cast<double>(mebibytes) * static_cast<double>(way.copies) / median.seconds;
        const double curl_rate = curl_rates.emplace(way.copies, rate).first->second;
        if (std::strcmp(way.name, tools_name) == 0) tools_rate = rate;
        std::printf("  %-28s %8.1f MiB/s  %5.2f of curl", way.name, rate, rate / curl_rate);
        if (way.copies == 1 && tools_rate > 0)
            std::printf("  %5.2f of the tools", rate / tools_rate);
        std::printf("  peak RSS %6.1f MiB", static_cast<double>(peak) / 1024.0);
        if (median.figures.size() == 1) {
            // The transfer alone, without what follows the last byte, beside curl's.
            const double transfer_rate =
                static_cast<double>(mebibytes) / (median.seconds - median.figures[0]);
            std::printf("  transfer alone %5.2f of curl  last byte to end %.3f s",
                        transfer_rate / curl_rate, median.figures[0]);
        } else if (median.figures.size() == 3) {
            // The window's longest stretch without its messages, and its memory.
            double longest_gap = 0;
            double added_kib = 0;
            for (const Run& run : way.runs) {
                if (run.figures.size() != 3) continue;
                longest_gap = std::max(longest_gap, run.figures[0]);
                added_kib = std::max(added_kib, run.figures[2] - run.figures[1]);
            }
            std::printf(
                "\n  %-28s longest gap %.1f ms (target under 50), memory +%.1f MiB over "
                "idle (target under 64)",
                "", longest_gap, added_kib / 1024.0);
        }
        std::printf("%s\n", ok ? "" : "  FAILED");
    }
    std::filesystem::remove_all(base);
    return 0;
}
