// A generated novel of about 50 MB in GB18030, 5 volumes of 1,000 chapters, as the one text file
// of a zip, opened the ways a reader opens it, each in a process of its own so that its peak
// resident memory is its own:
//   the floor: the archive library's read of the entry and iconv's decode of it, nothing else;
//   the first open: read through, encoding decided from the whole text, decoded, the table of
//   contents found and the cache written (the file's SHA-256 given, as the history has it);
//   the second open, from the cache;
//   lorevane-cli toc of the cached book against cat of the cached text;
//   lorevane-cli export of the cached book as EPUB.
// Prints each wall-clock time (process start included) with its peak memory, and the ratios the
// targets are set in.
//
// book_open_bench [MB]   (default 50)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "books/book.h"
#include "books/book_source.h"
#include "demo/novel_archive.h"
#include "demo/stored_zip.h"
#include "download/sha256_hasher.h"
#include "text/charset_converter.h"

namespace {

using namespace lorevane;
using Clock = std::chrono::steady_clock;

constexpr int volumes = 5;
constexpr int chapters_per_volume = 1000;

// The novel in UTF-8: each chapter a heading and paragraphs of a few sentences, so that the text
// comes to about `megabytes` once in GB18030 (two bytes a hanzi).
std::string novel_text(std::size_t megabytes) {
    const std::string sentence = "他走进了这座城市，看见街上来来往往的人群，心里不免有些激动。";
    const std::size_t chapters = volumes * chapters_per_volume;
    // A sentence is 30 hanzi, 60 bytes in GB18030.
    const std::size_t sentences_per_chapter = megabytes * 1000000 / chapters / 60;
    std::string text;
    text.reserve(megabytes * 1500000);
    text += "序言\n　　这是一部生成的小说。\n";
    for (int volume = 1; volume <= volumes; ++volume) {
        text += "第" + demo::chinese_number(volume) + "卷 风起云涌\n";
        for (int chapter = 1; chapter <= chapters_per_volume; ++chapter) {
            const int number = (volume - 1) * chapters_per_volume + chapter;
            text += "第" + demo::chinese_number(number) + "章 标题" + std::to_string(number) + "\n";
            for (std::size_t s = 0; s < sentences_per_chapter; ++s) {
                text += s % 4 == 0 ? "　　" : "";
                text += sentence;
                if (s % 4 == 3) text += '\n';
            }
            text += '\n';
        }
    }
    return text;
}

struct Measured {
    double seconds = 0;
    double peak_mib = 0;
    bool ok = false;
};

// Runs the program `arguments` with its output thrown away: its wall-clock time from the fork to
// its end, and its peak resident memory (which counts from this process's at the fork).
Measured run(const std::vector<std::string>& arguments) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) std::_Exit(126);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0,
            WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// Each measured way in a process of its own (this program started again), so that its memory is
// its own: "floor PATH", or "open PATH SHA256 CACHE-FOLDER FROM-CACHE".
int phase(int argc, char** argv) {
    const std::string way = argv[1];
    const std::string path = argv[2];
    if (way == "make") {
        std::string gb18030;
        text::CharsetConverter("GB18030", "UTF-8")
            .convert(novel_text(std::strtoul(argv[3], nullptr, 10)), gb18030,
                     text::CharsetConverter::one_byte);
        std::ofstream(path, std::ios::binary) << demo::stored_zip("小说.txt", gb18030, 2024, 1, 2);
        return 0;
    }
    if (way == "floor") {
        const books::Source source = books::read_source(path);
        if (source.texts.size() != 1) return 1;
        std::string utf8;
        utf8.reserve(source.texts[0].bytes.size() * 3 / 2);
        text::CharsetConverter("UTF-8", "GB18030")
            .convert(source.texts[0].bytes, utf8, text::CharsetConverter::one_byte);
        return utf8.empty() ? 1 : 0;
    }
    if (way != "open" || argc != 6) return 2;
    books::BookOptions options;
    options.sha256 = argv[3];
    options.cache_folder = argv[4];
    const books::OpenedBook opened = books::open_book(path, options);
    const bool from_cache = std::string_view(argv[5]) == "1";
    return opened.book && opened.book->from_cache == from_cache &&
                   opened.book->chapters().size() ==
                       static_cast<std::size_t>(volumes * chapters_per_volume) + 1
               ? 0
               : 1;
}

void print(const char* what, const Measured& measured) {
    std::printf("  %-44s %7.3f s  peak RSS %7.1f MiB%s\n", what, measured.seconds,
                measured.peak_mib, measured.ok ? "" : "  (FAILED)");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) return phase(argc, argv);
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("book_open_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    const std::string cache_home = (work / "cache").string();
    ::setenv("XDG_CACHE_HOME", cache_home.c_str(), 1);
    const std::string cache_folder = cache_home + "/lorevane/books";

    // Made by a child, so that this process stays small: a child's peak memory starts from its
    // parent's at the fork.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string path = (work / "novel.zip").string();
    if (!run({self, "make", path, std::to_string(megabytes)}).ok) return 1;
    const std::string sha256 = download::file_sha256(path);

    std::printf("a novel of %.1f MB in GB18030, %d volumes of %d chapters, in a zip\n",
                static_cast<double>(std::filesystem::file_size(path)) / 1e6, volumes,
                chapters_per_volume);
    const Measured floor = run({self, "floor", path});
    print("floor: the entry read, decoded by iconv", floor);
    const Measured first = run({self, "open", path, sha256, cache_folder, "0"});
    print("first open (read, decide, decode, contents)", first);
    const Measured second = run({self, "open", path, sha256, cache_folder, "1"});
    print("second open, from the cache", second);

    std::filesystem::path cached_text;
    for (const auto& entry : std::filesystem::directory_iterator(cache_folder)) {
        if (cached_text.empty() || entry.file_size() > std::filesystem::file_size(cached_text))
            cached_text = entry.path();
    }
    const Measured cat = run({"cat", cached_text.string()});
    print("cat of the cached book", cat);
    const Measured toc = run({LOREVANE_CLI, "toc", path});
    print("lorevane-cli toc of the cached book", toc);
    const Measured epub = run(
        {LOREVANE_CLI, "export", path, "--format", "epub", "--to", (work / "novel.epub").string()});
    print("lorevane-cli export --format epub, cached", epub);

    std::printf(
        "  first open %.2f of the floor (target at most 1.5), memory %.0f MiB (under "
        "300); second open %.0f ms (under 100); toc %.2f of cat (at most 1.5); EPUB export "
        "%.2f s (under 3)\n",
        first.seconds / floor.seconds, first.peak_mib, second.seconds * 1000,
        toc.seconds / cat.seconds, epub.seconds);
    std::filesystem::remove_all(work);
    return floor.ok && first.ok && second.ok && cat.ok && toc.ok && epub.ok ? 0 : 1;
}
