#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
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
    const history::Record* record;
    site::Novel listed;
};

nlohmann::json updates_json(const std::vector<Update>& updates) {
    nlohmann::json list = nlohmann::json::array();
    for (const Update& update : updates) {
        const history::Record& record = *update.record;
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
        const history::Record& record = *update.record;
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
// title finds the novel on the first results page or few. Records of one title share one search.
int find_updates(Context& context) {
    const auto records = context.history().records();
    // Why it cannot be read is on standard error already, from the history itself.
    if (!records) return not_there;
    const std::string& site = context.reader.site_base_url();
    // Downloads recorded without the listing's time and size cannot be compared.
    std::map<std::string, std::vector<const history::Record*>> by_title;
    std::size_t compared = 0;
    for (const history::Record& record : *records) {
        if (record.site != site || record.state != history::State::complete ||
            (record.listing_time.empty() && record.listing_size.empty()))
            continue;
        by_title[record.title].push_back(&record);
        ++compared;
    }
    std::vector<Update> updates;
    for (const auto& [title, downloads] : by_title) {
        const site::Search search = context.reader.search(title, site::title_only);
        if (stop_signal()) return interrupted;
        if (search.failure && search.pages_read == 0)
            return report_unreachable(*search.failure, search.error_text);
        if (!search.error_status_address.empty())
            return report_error_status(search.error_status_answer, search.error_status_address);
        for (const history::Record* record : downloads) {
            for (const site::Novel& novel : search.novels) {
                if (novel.id == record->id &&
                    history::listing_changed(record->listing_time, record->listing_size, novel.time,
                                             novel.size)) {
                    updates.push_back({record, novel});
                    break;
                }
            }
        }
    }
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
