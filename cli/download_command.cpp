#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "archive_file_name.h"
#include "command.h"
#include "command_output.h"
#include "download/download_record.h"
#include "download/file_downloader.h"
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
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::string path =
        text::to_gbk(folder) + "/" + archive_file_name(page.address, wanted.name, gbk_id);
    history::History& history = context.history();
    // Recorded with the download, the listing's time and size tell later whether the site
    // changed the novel; when it has changed since its file was downloaded, that file stays,
    // under its time.
    const std::optional<site::Novel> listed =
        listed_novel(reader, archive_title(page.address), gbk_id);
    if (listed) {
        download::keep_earlier_download(history, reader.site_base_url(), gbk_id, listed->time,
                                        listed->size, path);
    }
    download::FileDownloader downloader(context.session);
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
    history.download_started(download::started_record(
        reader.site_base_url(), gbk_id, title, downloader,
        listed ? download::ListedAs{listed->time, listed->size, listed->author}
               : download::ListedAs{}));
    const bool bar = !context.options.json && ::isatty(STDERR_FILENO) != 0;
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
    if (stop_signal()) {
        std::fprintf(stderr, "lorevane-cli: stopped by SIG%s; %s keeps %lld bytes\n",
                     sigabbrev_np(stop_signal()), file.c_str(),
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
        const nlohmann::json line = {{"id", id},
                                     {"file", file},
                                     {"bytes", downloader.downloaded_bytes()},
                                     {"sha256", downloader.sha256()},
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
