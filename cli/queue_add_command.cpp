/*
 * Implements `queue add`. Every ID is made canonical first, and the folder is resolved to an
 * absolute path once. Then each novel is queued in turn: its download page gives the archive
 * title, and a title search gives the listing's time, size and author. A novel the queue already
 * holds unended is reported as already queued, with "added" false.
 */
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
#include "listed_novel.h"
#include "novel_id.h"
#include "settings/user_folders.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

// Filled by CLI11 during the parse and read by the run lambda afterwards.
struct Wanted {
    std::vector<std::string> ids;
    std::string folder;  // UTF-8; empty: the window's default folder
};

// Queues one novel under the title its archive gives, as `download` names its file; what was
// queued, or the exit code of what stopped it.
int add_one(Context& context, history::DownloadQueue& queue, const std::string& folder,
            const std::string& id, nlohmann::json& queued) {
    const site::Reader& reader = context.reader;
    const std::string gbk_id = text::to_gbk(id);
    site::DownloadPage page;
    // Any failure to read the page ends this novel with the code read_download_page returns,
    // before the queue is touched.
    if (const std::optional<int> code = read_download_page(reader, id, page)) return *code;
    // The queue is keyed by site and GBK id, so the same id on another site is a different item.
    const std::optional<history::QueueItem> found = queue.find(reader.site_base_url(), gbk_id);
    // Queued and not ended: the queue keeps it as it is.
    const bool known =
        found && !history::transition(found->state, history::QueueEvent::requeue).applies;
    // The title comes from the archive's address, so the queue item and the search below use the
    // name `download` would give the file.
    const std::string title = archive_title(page.address);
    history::NewItem novel{reader.site_base_url(), gbk_id, title, text::to_gbk(folder), {}, {}, {}};
    // Recorded with its download, the listing's time and size tell later whether the site
    // changed the novel.
    if (const std::optional<site::Novel> listed =
            known ? std::nullopt : listed_novel(reader, title, gbk_id)) {
        novel.listing_time = listed->time;
        novel.listing_size = listed->size;
        novel.author = listed->author;
    }
    // add gives the item's number, or nothing when the queue cannot be written.
    const std::optional<std::int64_t> item = queue.add(novel);
    if (!item) {
        std::fprintf(stderr,
                     "lorevane-cli: novel %s cannot be queued: the queue cannot be written\n",
                     id.c_str());
        return failed;
    }
    if (!context.options.json) {
        std::printf("%s  %s  %s\n", known ? "已在队列" : "加入队列", id.c_str(),
                    text::to_utf8(title).c_str());
    }
    queued.push_back(
        {{"item", *item}, {"id", id}, {"title", text::to_utf8(title)}, {"added", !known}});
    return success;
}

}  // namespace

Command queue_add_command() {
    // Shared so the setup lambda binds options into the same Wanted that the run lambda reads
    // after the parse.
    auto wanted = std::make_shared<Wanted>();
    return {"add", "Queue novels' archives for `queue run` and the window",
            [wanted](CLI::App& command) {
                command.add_option("ID", wanted->ids, "The novels' ids, as the list gives them")
                    ->required();
                command
                    .add_option("--to", wanted->folder,
                                "The folder (default: " + settings::default_download_folder() + ")")
                    ->option_text("DIR");
            },
            [wanted](Context& context) -> int {
                // One bad ID stops the command before anything is queued, so a typo never leaves
                // the list half added.
                for (std::string& id : wanted->ids)
                    if (!make_canonical(id)) return report_bad_id(id);
                history::DownloadQueue* queue = context.queue();
                if (queue == nullptr) return failed;
                // Runners in other folders read the folder: it is kept absolute.
                std::error_code error;
                std::filesystem::path folder =
                    std::filesystem::absolute(wanted->folder.empty()
                                                  ? settings::default_download_folder()
                                                  : wanted->folder,
                                              error)
                        .lexically_normal();
                // A trailing separator leaves an empty filename, for example "/home/a/books/"
                // after lexically_normal; parent_path turns it into "/home/a/books".
                if (!folder.has_filename()) folder = folder.parent_path();
                nlohmann::json queued = nlohmann::json::array();
                int worst = success;
                for (const std::string& id : wanted->ids) {
                    const int code = add_one(context, *queue, folder.string(), id, queued);
                    // An interrupt abandons the remaining IDs and the JSON array, even for novels
                    // already queued.
                    if (code == interrupted) return interrupted;
                    // The larger code wins, so one failure among successes still sets the exit
                    // code.
                    worst = std::max(worst, code);
                }
                if (context.options.json) print_json(queued);
                return worst;
            }};
}

}  // namespace lorevane::cli
