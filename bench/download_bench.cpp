// Downloads a 1 GiB archive (one stored entry, so that it is as large on the wire) from nginx on
// loopback in several ways, each in a process of its own:
// with the curl command-line tool, with FileDownloader alone, through the real download window
// (offscreen) with its progress bar, and with lorevane-cli download from the demo site's
// download page for the file (start-up and that page included, as curl's start-up is). The
// program's ways include reading the archive through and hashing it, as every download does.
// Prints each throughput, the ratios to curl, each process's peak resident memory, and for the
// downloader and the window the transfer alone and the read-through after the last byte.
//
// download_bench [MiB]   (default 1024)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/download_window.h"
#include "app/qt_window_operations.h"
#ifdef LOREVANE_CLI
#include "demo/site_catalogue.h"
#include "demo/site_pages.h"
#endif
#include "demo/stored_zip.h"
#include "download/download_handlers.h"
#include "download/file_downloader.h"
#include "net/file_descriptor.h"
#include "net/session.h"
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
// those of the read-through after the last byte.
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
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The offscreen platform's notes would only clutter the figures.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int argc = 1;
    char name[] = "download_bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    app::QtWindowOperations windows;
    net::Session session([&windows] {
        windows.process_pending_messages();
        return true;
    });
    download::FileDownloader downloader(session);
    download::DownloadHandlers handlers(windows, downloader, "", text::gbk(folder + "/fixed"));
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
    const Clock::time_point start = Clock::now();
    handlers.download_clicked();
    const double elapsed = seconds_since(start);
    std::printf("%.6f\n%.6f\n", elapsed, downloader.check_seconds());
    return answered == text::gbk("下载完成!") ? 0 : 3;
}

struct Run {
    double seconds = 0;
    double check_seconds = -1;  // none printed
    long peak_kib = 0;
    bool ok = false;
};

// Runs `argv` as a child process; its seconds come from its first output line, or from the
// wall clock when `timed_outside`.
Run run_child(std::vector<std::string> arguments, bool timed_outside) {
    net::Pipe output_pipe = net::make_pipe();
    if (!output_pipe.read_end) return {};
    const Clock::time_point start = Clock::now();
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
    output_pipe.write_end.reset();
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = ::read(output_pipe.read_end.get(), buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    output_pipe.read_end.reset();
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Run run;
    run.seconds = timed_outside ? seconds_since(start) : std::atof(output.c_str());
    if (const std::size_t line = output.find('\n'); !timed_outside && line + 1 < output.size())
        run.check_seconds = std::atof(output.c_str() + line + 1);
    run.peak_kib = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

bool same_size(const std::string& path, std::uintmax_t size) {
    std::error_code error;
    return std::filesystem::file_size(path, error) == size;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        if (std::strcmp(argv[2], "downloader") == 0) return run_downloader(argv[3], argv[4]);
        if (std::strcmp(argv[2], "window") == 0) return run_window(argv[3], argv[4]);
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
    for (const auto& folder : {site, work, out}) std::filesystem::create_directories(folder);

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

    struct Way {
        const char* name;
        std::vector<std::string> arguments;
        bool timed_outside;
        std::string result;
        std::vector<Run> runs;
    };
    std::vector<Way> ways = {
        {"curl command-line tool",
         {"curl", "-s", "-o", out + "/curl.zip", url},
         true,
         out + "/curl.zip",
         {}},
        {"FileDownloader",
         {self, "--child", "downloader", url, out + "/downloader.zip"},
         false,
         out + "/downloader.zip",
         {}},
        {"download window", {self, "--child", "window", url, out}, false, out + "/bench.zip", {}},
    };
#ifdef LOREVANE_CLI
    // The demo site's download page of a novel, served by nginx where the program asks for it,
    // its first link leading to the big file.
    const demo::Novel novel = *demo::find_novel(230001);
    std::ofstream(site + "/download.php", std::ios::binary)
        << demo::download_page(nginx.url(""), novel).body;
    // The downloader sends the address's text in UTF-8, every byte escaped; nginx looks for
    // the file under the name it decodes.
    const std::filesystem::path archive = site + demo::archive_path(novel);
    std::filesystem::create_directories(archive.parent_path());
    std::filesystem::create_hard_link(big, archive);
    ways.push_back({"lorevane-cli download",
                    {LOREVANE_CLI, "--site", nginx.url(""), "download", std::to_string(novel.id),
                     "--name", "cli", "--to", out},
                    true,
                    out + "/cli.zip",
                    {}});
#endif
    constexpr int rounds = 5;
    // Each round starts with another way, so that none always follows the same one.
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t n = 0; n < ways.size(); ++n) {
            Way& way = ways[(n + static_cast<std::size_t>(round)) % ways.size()];
            Run run = run_child(way.arguments, way.timed_outside);
            run.ok = run.ok && same_size(way.result, size);
            std::filesystem::remove(way.result);
            way.runs.push_back(run);
        }
    }

    std::printf("%ld MiB from nginx on 127.0.0.1, %d rounds, median of each\n", mebibytes, rounds);
    double curl_rate = 0;
    for (Way& way : ways) {
        std::ranges::sort(way.runs, {}, &Run::seconds);
        const Run& median = way.runs[way.runs.size() / 2];
        long peak = 0;
        bool ok = true;
        for (const Run& run : way.runs) {
            peak = std::max(peak, run.peak_kib);
            ok = ok && run.ok;
        }
        const double rate = static_cast<double>(mebibytes) / median.seconds;
        if (curl_rate == 0) curl_rate = rate;
        std::printf("  %-24s %8.1f MiB/s  %5.2f of curl  peak RSS %6.1f MiB", way.name, rate,
                    rate / curl_rate, static_cast<double>(peak) / 1024.0);
        // The transfer alone, without the read-through after the last byte, beside curl's.
        if (median.check_seconds >= 0) {
            const double transfer_rate =
                static_cast<double>(mebibytes) / (median.seconds - median.check_seconds);
            std::printf("  transfer alone %5.2f of curl  read-through %.3f s (target under 1 s)",
                        transfer_rate / curl_rate, median.check_seconds);
        }
        std::printf("%s\n", ok ? "" : "  FAILED");
    }
    std::filesystem::remove_all(base);
    return 0;
}
