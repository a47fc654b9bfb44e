// lorevane-cli [--site URL] [--json] [--verbose] COMMAND ...: the catalogue from a terminal and
// from scripts. It reads the site with the window's reader and session, so the same requests go
// out and the same patterns read the replies; texts are converted from GBK only when printed.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/site_addresses.h"
#include "check_site.h"
#include "command_output.h"
#include "download/download_record.h"
#include "download/file_downloader.h"
#include "download/safe_file_name.h"
#include "history/history.h"
#include "history_command.h"
#include "net/session.h"
#include "program_version.h"
#include "site/download_page.h"
#include "site/listing.h"
#include "site/reader.h"
#include "site/search_results.h"
#include "terminal_text.h"
#include "text/gbk_text.h"
#include "ui/categories.h"
#include "ui/window_layout.h"
#include "verify_command.h"

namespace {

using namespace lorevane;
using Json = nlohmann::json;

using cli::print_json;
using cli::report_no_page;
using cli::report_unreachable;
using enum cli::Exit;

// The first signal that asked the program to stop (SIGINT, SIGTERM or SIGHUP); 0 while none has.
volatile std::sig_atomic_t stop_signal = 0;

void on_stop_signal(int signal) {
    if (stop_signal == 0) stop_signal = signal;
}

constexpr const char* usage =
    "usage: lorevane-cli [--site URL] [--json] [--verbose] COMMAND ...  (see lorevane-cli "
    "--help)\n";

// A one-line message on what was wrong with the command line, and the usage.
int report_bad_use(const std::string& message) {
    std::fprintf(stderr, "lorevane-cli: %s\n%s", message.c_str(), usage);
    return bad_use;
}

std::optional<int> category_number(const std::string& value) {
    for (const ui::Category& category : ui::categories) {
        if (value == category.name || value == text::decimal(category.number))
            return category.number;
    }
    return std::nullopt;
}

std::string category_name(int number) {
    for (const ui::Category& category : ui::categories) {
        if (category.number == number) return std::string(category.name);
    }
    return {};
}

// The novels as a JSON array, each with its download mark.
Json novels_json(const std::vector<site::Novel>& novels, const cli::Marks& marks) {
    Json list = Json::array();
    for (const site::Novel& novel : novels) {
        list.push_back({{"id", text::to_utf8(novel.id)},
                        {"title", text::to_utf8(novel.title)},
                        {"author", text::to_utf8(novel.author)},
                        {"size", text::to_utf8(novel.size)},
                        {"publisher", text::to_utf8(novel.publisher)},
                        {"time", text::to_utf8(novel.time)},
                        {"synopsis", text::to_utf8(site::synopsis_text(novel))},
                        {"downloaded", cli::downloaded_value(marks, novel.id)}});
    }
    return list;
}

// The novels as aligned columns after their marks, each followed by its synopsis, indented.
void print_novels(const std::vector<site::Novel>& novels, const cli::Marks& marks) {
    std::vector<std::vector<std::string>> rows = {{"ID", "书名", "作者", "大小", "发布者", "时间"}};
    for (const site::Novel& novel : novels) {
        rows.push_back({text::to_utf8(novel.id), text::to_utf8(novel.title),
                        text::to_utf8(novel.author), text::to_utf8(novel.size),
                        text::to_utf8(novel.publisher), text::to_utf8(novel.time)});
    }
    const std::vector<std::string> lines = cli::aligned_rows(rows);
    std::printf("  %s\n", lines.front().c_str());
    for (std::size_t i = 0; i < novels.size(); ++i) {
        std::printf("%s%s\n", cli::padded(cli::mark_symbol(marks, novels[i].id), 2).c_str(),
                    lines[i + 1].c_str());
        for (const std::string& line : text::split(site::synopsis_text(novels[i]), "\n"))
            std::printf("    %s\n", text::to_utf8(line).c_str());
    }
}

struct Options {
    std::string site;
    bool json = false;
    bool verbose = false;
};

int list_command(const site::Reader& reader, const Options& options,
                 const history::History& history, int category, long long page) {
    const std::string& base = reader.site_base_url();
    const std::string first_address = site::category_address(base, category);
    const site::PageCount count = reader.page_count(first_address);
    if (const std::optional<int> code = report_no_page(count.answer, first_address)) return *code;
    const std::string address = site::listing_page_address(base, category, text::decimal(page));
    const site::ListingPage listing = reader.listing_page(address);
    if (const std::optional<int> code = report_no_page(listing.answer, address)) return *code;
    if (stop_signal) return interrupted;
    if (page > count.pages && listing.novels.empty()) {
        std::fprintf(stderr, "lorevane-cli: %s 没有第 %lld 页（共 %lld 页）\n",
                     category_name(category).c_str(), page, count.pages);
        return not_there;
    }
    const cli::Marks marks = cli::page_marks(history, base, listing.novels);
    if (options.json) {
        print_json({{"category", category},
                    {"page", page},
                    {"pages", count.pages},
                    {"novels", novels_json(listing.novels, marks)}});
    } else {
        print_novels(listing.novels, marks);
        std::printf("%s 第 %lld/%lld 页，%zu 本\n", category_name(category).c_str(), page,
                    count.pages, listing.novels.size());
    }
    return success;
}

int search_command(const site::Reader& reader, const Options& options,
                   const history::History& history, const std::string& keyword, int kind) {
    const site::Search search = reader.search(text::to_gbk(keyword), kind);
    if (stop_signal) return interrupted;
    if (search.failure && search.pages_read == 0)
        return report_unreachable(*search.failure, search.error_text);
    // Results from the other pages would pass for the whole search.
    if (!search.error_status_address.empty())
        return cli::report_error_status(search.error_status_answer, search.error_status_address);
    const char* kind_name = kind == site::title_only    ? "title"
                            : kind == site::author_only ? "author"
                                                        : "either";
    const cli::Marks marks = cli::page_marks(history, reader.site_base_url(), search.novels);
    if (options.json) {
        print_json({{"keyword", keyword},
                    {"kind", kind_name},
                    {"pages_read", search.pages_read},
                    {"novels", novels_json(search.novels, marks)}});
    } else {
        print_novels(search.novels, marks);
        std::printf("“%s”：读了 %lld 页，%zu 本\n", keyword.c_str(), search.pages_read,
                    search.novels.size());
    }
    return success;
}

// The novel's post page, as the window builds it from a listing row.
std::string post_address(const std::string& site_base_url, const std::string& id) {
    site::Novel novel;
    novel.link_prefix = site_base_url + "/post/";
    novel.id = text::to_gbk(id);
    return site::post_page_address(novel);
}

// What the post and download pages show, null (JSON) or （无） where they show nothing.
int show_command(const site::Reader& reader, const Options& options, const std::string& id) {
    const std::string post = post_address(reader.site_base_url(), id);
    const site::PostPage page = reader.post_page(post);
    if (const std::optional<int> code = report_no_page(page.answer, post)) return *code;
    const std::string gbk_id = text::to_gbk(id);
    const site::DownloadPage download = reader.download_page(gbk_id);
    if (const std::optional<int> code = report_no_page(
            download.answer, site::download_page_address(reader.site_base_url(), gbk_id)))
        return *code;
    if (stop_signal) return interrupted;
    const std::string cover = page.cover_address ? text::to_utf8(*page.cover_address) : "";
    const std::string archive = text::to_utf8(download.address);
    if (options.json) {
        const auto or_null = [](const std::string& value) {
            return value.empty() ? Json(nullptr) : Json(value);
        };
        print_json({{"id", id},
                    {"post", text::to_utf8(post)},
                    {"cover", or_null(cover)},
                    {"download", or_null(archive)}});
    } else {
        std::printf("帖子  %s\n封面  %s\n下载  %s\n", text::to_utf8(post).c_str(),
                    cover.empty() ? "（无）" : cover.c_str(),
                    archive.empty() ? "（无）" : archive.c_str());
    }
    return success;
}

// Saves the novel's cover picture in `file`, or in the id and the picture's extension; an
// existing file is left as it is.
int cover_command(const site::Reader& reader, const std::string& id, std::string file) {
    const std::string post = post_address(reader.site_base_url(), id);
    const site::PostPage page = reader.post_page(post);
    if (const std::optional<int> code = report_no_page(page.answer, post)) return *code;
    if (stop_signal) return interrupted;
    if (!page.cover_address) {
        std::fprintf(stderr, "lorevane-cli: novel %s shows no cover\n", id.c_str());
        return not_there;
    }
    const text::Bytes picture = reader.cover_picture(*page.cover_address);
    if (stop_signal) return interrupted;
    if (picture.empty()) {
        std::fprintf(stderr, "lorevane-cli: the cover of novel %s could not be fetched: %s\n",
                     id.c_str(), text::to_utf8(*page.cover_address).c_str());
        return not_there;
    }
    if (file.empty()) {
        const std::string gbk_id = text::to_gbk(id);
        file = text::to_utf8(download::download_file_name(
            gbk_id, download::address_extension(*page.cover_address), gbk_id));
    }
    // "x": the file is created, never an existing one opened.
    std::FILE* out = std::fopen(file.c_str(), "wbx");
    if (out == nullptr) {
        std::fprintf(stderr, "lorevane-cli: cannot create %s: %s\n", file.c_str(),
                     std::strerror(errno));
        return failed;
    }
    const bool written = std::fwrite(picture.data(), 1, picture.size(), out) == picture.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "lorevane-cli: cannot write %s\n", file.c_str());
        std::remove(file.c_str());
        return failed;
    }
    std::printf("%s\n", file.c_str());
    return success;
}

// A byte count in the largest unit that keeps it at or above 1.
std::string byte_text(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    while (bytes >= 1024 && unit + 1 < std::size(units)) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

// The progress bar on standard error: bytes, total, percent, rate and time left, redrawn at
// most ten times a second.
class ProgressBar {
  public:
    explicit ProgressBar(const download::FileDownloader& downloader)
        : downloader_(downloader), start_bytes_(downloader.downloaded_bytes()) {}

    void update(bool final = false) {
        const auto now = std::chrono::steady_clock::now();
        if (!final && now - last_draw_ < std::chrono::milliseconds(100)) return;
        last_draw_ = now;
        const std::int64_t done = downloader_.downloaded_bytes();
        const std::int64_t total = downloader_.total_bytes();
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(done - start_bytes_) / seconds : 0.0;
        constexpr int width = 30;
        const std::int64_t percent = downloader_.percent_done();
        const int filled =
            static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100) * width / 100);
        std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                           std::string(static_cast<std::size_t>(width - filled), '-') + "] " +
                           byte_text(static_cast<double>(done));
        if (total > 0) line += " / " + byte_text(static_cast<double>(total));
        line += "  " + text::decimal(percent) + "%  " + byte_text(rate) + "/s";
        if (total > done && rate > 0) {
            const auto left = static_cast<long long>(static_cast<double>(total - done) / rate);
            char eta[32];
            std::snprintf(eta, sizeof eta, "  %02lld:%02lld left", left / 60, left % 60);
            line += eta;
        }
        std::fprintf(stderr, "%s\033[K", line.c_str());
        if (final) std::fprintf(stderr, "\n");
    }

  private:
    const download::FileDownloader& downloader_;
    std::int64_t start_bytes_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_draw_{};
};

// The name of a download's file: `name` and the archive's extension, or without a name the
// last segment of the archive's address, percent-decoded; either made safe by the window's rule.
std::string archive_file_name(const std::string& address, const std::string& name,
                              const std::string& gbk_id) {
    if (!name.empty()) {
        return download::download_file_name(text::to_gbk(name),
                                            download::address_extension(address), gbk_id);
    }
    const std::string path = address.substr(0, address.find_first_of("?#"));
    const std::string segment = path.substr(path.rfind('/') + 1);
    return download::download_file_name(text::percent_decoded(segment), "", gbk_id);
}

struct DownloadOptions {
    std::vector<std::string> ids;
    std::string name;
    std::string folder;  // UTF-8; empty: the window's default folder
};

// One novel's archive into the folder, resumed when its file exists, and its record in the
// history when it starts and when it ends.
int download_one(const site::Reader& reader, net::Session& session, const Options& options,
                 history::History& history, const DownloadOptions& wanted, const std::string& id) {
    const std::string gbk_id = text::to_gbk(id);
    const site::DownloadPage page = reader.download_page(gbk_id);
    if (const std::optional<int> code = report_no_page(
            page.answer, site::download_page_address(reader.site_base_url(), gbk_id)))
        return *code;
    if (stop_signal) return interrupted;
    if (page.address.empty()) {
        std::fprintf(stderr, "lorevane-cli: the download page of novel %s has no download links\n",
                     id.c_str());
        return not_there;
    }
    const std::string folder =
        wanted.folder.empty() ? std::string(ui::default_download_folder()) : wanted.folder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::string path =
        text::to_gbk(folder) + "/" + archive_file_name(page.address, wanted.name, gbk_id);
    download::FileDownloader downloader(session);
    if (!downloader.prepare(page.address, path)) {
        std::fprintf(stderr, "lorevane-cli: cannot download %s into %s: %s\n",
                     text::to_utf8(page.address).c_str(), text::to_utf8(path).c_str(),
                     text::to_utf8(downloader.failure_text()).c_str());
        return failed;
    }
    // The command line knows no title but the file's name.
    const std::string title =
        text::to_gbk(std::filesystem::path(text::to_utf8(path)).stem().string());
    if (const std::optional<std::string> foreign =
            download::foreign_file(history, reader.site_base_url(), gbk_id, path)) {
        downloader.stop();
        std::fprintf(stderr, "lorevane-cli: cannot download novel %s: %s\n", id.c_str(),
                     text::to_utf8(*foreign).c_str());
        return failed;
    }
    download::resume_from_history(history, reader.site_base_url(), gbk_id, downloader);
    history.download_started(
        download::download_record(reader.site_base_url(), gbk_id, title, downloader));
    const bool bar = !options.json && ::isatty(STDERR_FILENO) != 0;
    ProgressBar progress(downloader);
    const bool whole = downloader.transfer(
        [&] {
            if (bar) progress.update();
        },
        {});
    // Interrupted or failed, the file keeps its bytes for the next run to resume.
    history.download_ended(
        download::download_record(reader.site_base_url(), gbk_id, title, downloader));
    if (bar) progress.update(true);
    const std::string file = text::to_utf8(downloader.file_path());
    if (stop_signal) {
        std::fprintf(stderr, "lorevane-cli: stopped by SIG%s; %s keeps %lld bytes\n",
                     sigabbrev_np(stop_signal), file.c_str(),
                     static_cast<long long>(downloader.downloaded_bytes()));
        return interrupted;
    }
    if (!whole) {
        std::fprintf(stderr, "lorevane-cli: the download of %s into %s failed: %s\n",
                     text::to_utf8(page.address).c_str(), file.c_str(),
                     text::to_utf8(downloader.failure_text()).c_str());
        return failed;
    }
    if (!bar) {
        const Json line = {{"id", id},
                           {"file", file},
                           {"bytes", downloader.downloaded_bytes()},
                           {"sha256", downloader.sha256()},
                           {"address", text::to_utf8(page.address)}};
        std::printf("%s\n", line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
        std::fflush(stdout);
    }
    return success;
}

// The novels one after another; the worst exit code of them, or at once the stop by a signal.
int download_command(const site::Reader& reader, net::Session& session, const Options& options,
                     history::History& history, const DownloadOptions& wanted) {
    int worst = success;
    for (const std::string& id : wanted.ids) {
        const int code = download_one(reader, session, options, history, wanted, id);
        if (code == interrupted) return interrupted;
        worst = std::max(worst, code);
    }
    return worst;
}

void print_categories(const Options& options) {
    if (options.json) {
        Json list = Json::array();
        for (const ui::Category& category : ui::categories)
            list.push_back({{"number", category.number}, {"name", category.name}});
        print_json(list);
        return;
    }
    for (const ui::Category& category : ui::categories)
        std::printf("%d  %s\n", category.number, std::string(category.name).c_str());
}

int run(int argc, char** argv) {
    CLI::App app{"小说站的目录和下载，供终端和脚本使用。", "lorevane-cli"};
    app.set_version_flag("--version", std::string(release_version));
    app.require_subcommand(1);
    Options options;
    const std::string built_in = catalogue::built_in_site_addresses().site_base_url;
    CLI::Option* site_flag =
        app.add_option("--" + std::string(catalogue::site_option.name), options.site,
                       std::string(catalogue::site_option.description) + " " + built_in);
    site_flag->option_text(std::string(catalogue::address_value_name));
    app.add_flag("--json", options.json, "Print one JSON document on standard output");
    app.add_flag("--verbose", options.verbose, "Log every request on standard error");

    app.add_subcommand("categories", "The seven categories: number and name");

    CLI::App* list = app.add_subcommand("list", "One listing page of a category");
    std::string category_value;
    std::string page_value = "1";
    list->add_option("CATEGORY", category_value, "Its number (23) or its name (都市·娱乐)")
        ->required();
    list->add_option("PAGE", page_value, "The page, from 1 (default 1)");

    CLI::App* search = app.add_subcommand("search", "Every results page of a search");
    std::string keyword;
    bool title_only = false;
    bool author_only = false;
    CLI::Option* title_flag = search->add_flag("--title", title_only, "Keep titles that hold it");
    search->add_flag("--author", author_only, "Keep authors that hold it")->excludes(title_flag);
    search->add_option("KEYWORD", keyword, "What to search for")->required();

    CLI::App* show = app.add_subcommand("show", "A novel's post, cover and download addresses");
    std::string id;
    show->add_option("ID", id, "The novel's id, as the list gives it")->required();
    CLI::App* cover = app.add_subcommand("cover", "Save a novel's cover picture");
    std::string cover_file;
    cover->add_option("ID", id, "The novel's id, as the list gives it")->required();
    cover->add_option("-o", cover_file, "The file (default: the id and the picture's extension)")
        ->option_text("FILE");

    CLI::App* download = app.add_subcommand("download", "Download novels' archives, resuming");
    DownloadOptions download_options;
    download->add_option("ID", download_options.ids, "The novels' ids, as the list gives them")
        ->required();
    download->add_option("--name", download_options.name,
                         "The file's name, before the archive's extension");
    download
        ->add_option("--to", download_options.folder,
                     "The folder (default: " + std::string(ui::default_download_folder()) + ")")
        ->option_text("DIR");

    CLI::App* history_list =
        app.add_subcommand("history", "The downloads of both programs, newest first");
    CLI::App* verify =
        app.add_subcommand("verify", "Check that the recorded complete downloads are still whole");
    std::vector<std::string> verify_ids;
    verify->add_option("ID", verify_ids, "Only these novels (default: every complete download)");
    CLI::App* check = app.add_subcommand(
        "check-site", "Check that the site's pages still show what the program reads in them");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return report_bad_use(e.what());
    }

    std::string site_base_url = built_in;
    if (site_flag->count() > 0) {
        site_base_url = catalogue::site_address_from_option(options.site);
        if (site_base_url.empty()) {
            return report_bad_use("--site wants " + std::string(catalogue::site_option.wanted) +
                                  ": " + options.site);
        }
    }
    std::optional<int> category;
    long long page = 1;
    if (list->parsed()) {
        category = category_number(category_value);
        if (!category) {
            return report_bad_use("no such category: " + category_value +
                                  " (lorevane-cli categories lists them)");
        }
        const std::optional<std::int64_t> number = text::whole_number(page_value);
        if (!number || *number < 1 || *number > site::max_pages)
            return report_bad_use("PAGE is a whole number from 1: " + page_value);
        page = *number;
    }
    // An id in its decimal form without leading zeros, as the list gives it, so that requests
    // and the history know one novel by one id.
    const auto make_canonical = [](std::string& value) {
        const std::optional<std::int64_t> number = text::whole_number(value);
        if (number) value = text::decimal(*number);
        return number.has_value();
    };
    if ((show->parsed() || cover->parsed()) && !make_canonical(id))
        return report_bad_use("ID is the novel's number, as the list gives it: " + id);
    for (std::string& download_id : download_options.ids) {
        if (!make_canonical(download_id))
            return report_bad_use("ID is the novel's number, as the list gives it: " + download_id);
    }
    if (download_options.ids.size() > 1 && !download_options.name.empty())
        return report_bad_use("--name names one file: give one ID with it");
    if (search->parsed() && keyword.empty()) {
        return report_bad_use("the keyword is empty");
    }
    // The keyword and the file's name become GBK text, where a character GBK lacks would become
    // "?" and two keywords or names that differ would meet.
    for (const auto& [what, value] :
         {std::pair{"the keyword", &keyword}, std::pair{"--name", &download_options.name}}) {
        if (const std::optional<std::string> character = text::first_not_in_gbk(*value))
            return report_bad_use(std::string(what) + " holds " + *character + ", which GBK lacks");
    }

    net::Session session([] { return stop_signal == 0; });
    if (options.verbose) {
        session.set_log(
            [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    }
    const site::Reader reader(session, site_base_url);

    // Shared with the window; opened only by the commands that read or write it.
    std::unique_ptr<history::History> history;
    if (list->parsed() || search->parsed() || download->parsed() || history_list->parsed() ||
        verify->parsed())
        history = cli::open_history();
    if (verify->parsed()) {
        std::vector<std::string> gbk_ids;
        for (const std::string& verify_id : verify_ids) gbk_ids.push_back(text::to_gbk(verify_id));
        // Why it cannot be read is on standard error already, from the history itself.
        const auto records = history->records();
        if (!records) return not_there;
        return cli::verify_command(*records, site_base_url, gbk_ids, options.json);
    }
    if (history_list->parsed()) {
        // Why it cannot be read is on standard error already, from the history itself.
        const auto records = history->records();
        if (!records) return not_there;
        if (options.json)
            print_json(cli::history_json(*records));
        else
            cli::print_history(*records);
        return success;
    }
    if (list->parsed()) return list_command(reader, options, *history, *category, page);
    if (search->parsed()) {
        const int kind = title_only    ? site::title_only
                         : author_only ? site::author_only
                                       : site::title_or_author;
        return search_command(reader, options, *history, keyword, kind);
    }
    if (show->parsed()) return show_command(reader, options, id);
    if (cover->parsed()) return cover_command(reader, id, cover_file);
    if (download->parsed())
        return download_command(reader, session, options, *history, download_options);
    if (check->parsed()) return cli::check_site(reader, options.json);
    print_categories(options);
    return success;
}

}  // namespace

int main(int argc, char** argv) {
    // Ctrl-C, kill's default and a closed terminal all stop a download with its bytes kept and
    // its history written.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, on_stop_signal);
    const int code = run(argc, argv);
    return stop_signal != 0 ? 128 + stop_signal : code;
}
