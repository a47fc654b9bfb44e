#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "command_output.h"
#include "history/record_status.h"
#include "site/search_results.h"
#include "stop_signal.h"
#include "terminal_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

struct Update {
    history::Record record;
    site::Novel listed;
};

nlohmann::json updates_json(const std::vector<Update>& updates) {
    nlohmann::json list = nlohmann::json::array();
    for (const Update& update : updates) {
        const history::Record& record = update.record;
        list.push_back({{"id", text::to_utf8(record.id)},
                        {"title", text::to_utf8(record.title)},
                        {"path", text::to_utf8(record.path)},
                        {"recorded_time", text::to_utf8(record.listing_time)},
                        {"recorded_size", text::to_utf8(record.listing_size)},
                        {"time", text::to_utf8(update.listed.time)},
                        {"size", text::to_utf8(update.listed.size)}});
    }
    return list;
}

void print_updates(const std::vector<Update>& updates, std::size_t compared) {
    std::vector<std::vector<std::string>> rows = {{"ID", "书名", "下载时", "现在", "文件"}};
    for (const Update& update : updates) {
        const history::Record& record = update.record;
        rows.push_back({text::to_utf8(record.id), text::to_utf8(record.title),
                        text::to_utf8(record.listing_time + " " + record.listing_size),
                        text::to_utf8(update.listed.time + " " + update.listed.size),
                        text::to_utf8(record.path)});
    }
    for (const std::string& line : aligned_rows(rows)) std::printf("%s\n", line.c_str());
    std::printf("比对了 %zu 本，%zu 本%s\n", compared, updates.size(),
                std::string(history::updated_label).c_str());
}

// The complete downloads of the site whose novel the site now lists with another time or size.
// Each is looked up by a search of its title, whose results carry time and size: the history
// does not know a novel's category, so a listing would have to be walked page by page, while a
// title finds the novel on the first results page or few. The records are read in the order of
// their titles, so that those of one title are met together and share one search, and only the
// ones of one title are held at a time.
int find_updates(Context& context) {
    const std::string& site = context.reader.site_base_url();
    std::vector<history::Record> same_title;
    std::vector<Update> updates;
    std::size_t compared = 0;
    std::optional<int> stopped;  // the exit code that ended the walk early
    // Searches the title of the records held, and keeps those the site lists changed.
    const auto compare_held = [&] {
        if (same_title.empty()) return true;
        const site::Search search =
            context.reader.search(same_title.front().title, site::title_only);
        if (stop_signal()) {
            stopped = interrupted;
        } else if (search.failure && search.pages_read == 0) {
            stopped = report_unreachable(*search.failure, search.error_text);
        } else if (!search.error_status_address.empty()) {
            stopped = report_error_status(search.error_status_answer, search.error_status_address);
        }
        if (stopped) return false;
        for (history::Record& record : same_title) {
            for (const site::Novel& novel : search.novels) {
                if (novel.id == record.id &&
                    history::listing_changed(record.listing_time, record.listing_size, novel.time,
                                             novel.size)) {
                    updates.push_back({std::move(record), novel});
                    break;
                }
            }
        }
        same_title.clear();
        return true;
    };
    history::RecordView by_title;
    by_title.key = history::RecordKey::title;
    by_title.descending = false;
    const bool read = context.history_to_read().each_record_in(
        by_title, std::nullopt, std::numeric_limits<std::size_t>::max(),
        [&](const history::Record& record, const history::ViewPosition&) {
            // Downloads recorded without the listing's time and size cannot be compared.
            if (record.site != site || record.state != history::State::complete ||
                (record.listing_time.empty() && record.listing_size.empty()))
                return true;
            if (!same_title.empty() && same_title.front().title != record.title && !compare_held())
                return false;
            same_title.push_back(record);
            ++compared;
            return true;
        });
    // Why it cannot be read is on standard error already, from the history itself.
    if (!read) return not_there;
    if (!stopped) compare_held();
    if (stopped) return *stopped;
    if (context.options.json)
        print_json(updates_json(updates));
    else
        print_updates(updates, compared);
    return success;
}

}  // namespace

Command updates_command() {
    return {"updates",
            "Complete downloads whose novel the site now lists with another time or size",
            {},
            find_updates};
}

}  // namespace lorevane::cli
