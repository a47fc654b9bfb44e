#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "archive_file_name.h"
#include "command.h"
#include "command_output.h"
#include "download/novel_download.h"
#include "listed_novel.h"
#include "novel_id.h"
#include "progress_bar.h"
#include "settings/user_folders.h"
#include "stop_signal.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

struct Wanted {
    std::vector<std::string> ids;
    std::string name;
    std::string folder;  // UTF-8; empty: the window's default folder
};

// One novel's archive into the folder, resumed when its file exists, and its record in the
// history when it starts and when it ends.
int download_one(Context& context, const Wanted& wanted, const std::string& id) {
    const site::Reader& reader = context.reader;
    const std::string gbk_id = text::to_gbk(id);
    site::DownloadPage page;
    if (const std::optional<int> code = read_download_page(reader, id, page)) return *code;
    const std::string folder =
        wanted.folder.empty() ? settings::default_download_folder() : wanted.folder;
    // The command line knows a novel by its id and its archive's title. Recorded with the
    // download, the listing's time and size tell later whether the site changed the novel.
    const std::optional<site::Novel> listed =
        listed_novel(reader, archive_title(page.address), gbk_id);
    download::NovelDownload download(context.session, &context.history());
    const bool bar = !context.options.json && ::isatty(STDERR_FILENO) != 0;
    std::optional<ProgressBar> progress;
    download.set_progress([&](const download::FileDownloader& downloader) {
        if (!bar) return true;
        if (!progress) progress.emplace(downloader);
        progress->update();
        return true;
    });
    const download::DownloadReport done =
        download.run({reader.site_base_url(), gbk_id, download_title(page.address, wanted.name),
                      listed ? download::ListedAs{listed->time, listed->size, listed->author}
                             : download::ListedAs{},
                      text::to_gbk(folder), page.address});
    if (progress) progress->update(true);
    const std::string file = text::to_utf8(done.path);
    if (done.outcome == download::Outcome::busy) {
        std::fprintf(stderr, "lorevane-cli: novel %s is busy: %s\n", id.c_str(),
                     text::to_utf8(done.reason).c_str());
        return busy;
    }
    if (stop_signal()) {
        std::fprintf(stderr, "lorevane-cli: stopped by SIG%s; %s keeps %lld bytes\n",
                     sigabbrev_np(stop_signal()), file.c_str(), static_cast<long long>(done.bytes));
        return interrupted;
    }
    if (done.outcome == download::Outcome::complete && !done.record_error.empty()) {
        // Whole, yet unknown to verify, updates and the marks: not a success.
        std::fprintf(stderr,
                     "lorevane-cli: the file is whole at %s, but the history could not record "
                     "it: %s\n",
                     file.c_str(), text::to_utf8(done.record_error).c_str());
        return not_there;
    }
    if (!done.record_error.empty()) {
        std::fprintf(stderr, "lorevane-cli: the history could not record the download of %s: %s\n",
                     file.c_str(), text::to_utf8(done.record_error).c_str());
    }
    if (done.outcome != download::Outcome::complete) {
        // Refused before the transfer (the file cannot be written, is a link or another novel's),
        // or failed in it.
        std::fprintf(stderr,
                     done.transferred ? "lorevane-cli: the download of %s into %s failed: %s\n"
                                      : "lorevane-cli: cannot download %s into %s: %s\n",
                     text::to_utf8(page.address).c_str(), file.c_str(),
                     text::to_utf8(done.reason).c_str());
        return failed;
    }
    if (!bar) {
        const nlohmann::json line = {{"id", id},
                                     {"file", file},
                                     {"bytes", done.bytes},
                                     {"sha256", done.sha256},
                                     {"encrypted", done.encrypted},
                                     {"address", text::to_utf8(page.address)}};
        std::printf("%s\n",
                    line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        std::fflush(stdout);
    }
    return success;
}

}  // namespace

Command download_command() {
    auto wanted = std::make_shared<Wanted>();
    return {
        "download", "Download novels' archives, resuming",
        [wanted](CLI::App& command) {
            command.add_option("ID", wanted->ids, "The novels' ids, as the list gives them")
                ->required();
            command.add_option("--name", wanted->name,
                               "The file's name, before the archive's extension");
            command
                .add_option("--to", wanted->folder,
                            "The folder (default: " + settings::default_download_folder() + ")")
                ->option_text("DIR");
        },
        [wanted](Context& context) -> int {
            for (std::string& id : wanted->ids) {
                if (!make_canonical(id)) return report_bad_id(id);
            }
            if (wanted->ids.size() > 1 && !wanted->name.empty())
                return report_bad_use("--name names one file: give one ID with it");
            // The name becomes GBK text, where a character GBK lacks would become "?" and
            // two names that differ would meet.
            if (const std::optional<std::string> character = text::first_not_in_gbk(wanted->name))
                return report_bad_use("--name holds " + *character + ", which GBK lacks");
            // The novels one after another; the worst exit code of them, or at once the stop
            // by a signal.
            int worst = success;
            for (const std::string& id : wanted->ids) {
                const int code = download_one(context, *wanted, id);
                if (code == interrupted) return interrupted;
                worst = std::max(worst, code);
            }
            return worst;
        }};
}

}  // namespace lorevane::cli
