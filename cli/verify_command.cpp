#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "command_output.h"
#include "download/verify_record.h"
#include "terminal_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

using download::Finding;

struct Row {
    const history::Record* record;
    download::RecordVerification result;
};

const char* finding_name(Finding finding) {
    switch (finding) {
        case Finding::whole:
            return "whole";
        case Finding::missing:
            return "missing";
        case Finding::damaged:
            return "damaged";
    }
    return "";
}

// Why the file is not whole, and where a damaged one went or why it stayed (UTF-8); empty for a
// whole file.
std::string reason(const download::RecordVerification& result) {
    std::string text = result.verification.problem;
    if (!result.moved_to.empty())
        text += "; moved to " + text::to_utf8(result.moved_to);
    else if (!result.move_error.empty())
        text += "; cannot be moved aside: " + result.move_error;
    return text;
}

// One row per complete record of `site_base_url` whose id is among `ids` (GBK), or per complete
// record of any site when `ids` is empty: verify_record reads the file (there, with the recorded
// size and SHA-256, and read to its end), and moves a damaged one aside and records it so. Exit
// 0 when every file is whole, 1 when any is missing or damaged.
int verify_records(history::History& history, const std::vector<history::Record>& records,
                   const std::string& site_base_url, const std::vector<std::string>& ids,
                   bool json) {
    std::vector<Row> rows;
    for (const history::Record& record : records) {
        if (!ids.empty() &&
            (record.site != site_base_url || std::ranges::find(ids, record.id) == ids.end()))
            continue;
        if (std::optional<download::RecordVerification> result = download::verify_record(
                history, record, static_cast<std::int64_t>(std::time(nullptr))))
            rows.push_back({&record, std::move(*result)});
    }
    const bool all_whole = std::ranges::all_of(
        rows, [](const Row& row) { return row.result.verification.finding == Finding::whole; });
    if (json) {
        nlohmann::json list = nlohmann::json::array();
        for (const Row& row : rows) {
            list.push_back({{"site", text::to_utf8(row.record->site)},
                            {"id", text::to_utf8(row.record->id)},
                            {"title", text::to_utf8(row.record->title)},
                            {"path", text::to_utf8(row.record->path)},
                            {"result", finding_name(row.result.verification.finding)},
                            {"problem", row.result.verification.problem.empty()
                                            ? nlohmann::json(nullptr)
                                            : nlohmann::json(row.result.verification.problem)},
                            {"moved_to", row.result.moved_to.empty() ? nlohmann::json(nullptr)
                                                                     : nlohmann::json(text::to_utf8(
                                                                           row.result.moved_to))}});
        }
        print_json(list);
    } else {
        std::vector<std::vector<std::string>> lines = {{"结果", "ID", "书名", "文件", "原因"}};
        for (const Row& row : rows) {
            lines.push_back({download::finding_label(row.result.verification.finding),
                             text::to_utf8(row.record->id), text::to_utf8(row.record->title),
                             text::to_utf8(row.record->path), reason(row.result)});
        }
        for (const std::string& line : aligned_rows(lines)) std::printf("%s\n", line.c_str());
        const auto bad = std::ranges::count_if(
            rows, [](const Row& row) { return row.result.verification.finding != Finding::whole; });
        std::printf("校验了 %zu 个文件，%td 个缺失或损坏\n", rows.size(), bad);
    }
    return all_whole ? success : not_there;
}

}  // namespace

Command verify_command() {
    auto ids = std::make_shared<std::vector<std::string>>();
    return {"verify",
            "Check that the recorded complete downloads are still whole; a damaged file is "
            "moved aside and recorded damaged",
            [ids](CLI::App& command) {
                command.add_option("ID", *ids,
                                   "Only these novels (default: every complete download)");
            },
            [ids](Context& context) {
                std::vector<std::string> gbk_ids;
                for (const std::string& id : *ids) gbk_ids.push_back(text::to_gbk(id));
                // Why it cannot be read is on standard error already, from the history itself.
                history::History& history = context.history();
                const auto records = history.records();
                if (!records) return static_cast<int>(not_there);
                return verify_records(history, *records, context.reader.site_base_url(), gbk_ids,
                                      context.options.json);
            }};
}

}  // namespace lorevane::cli
