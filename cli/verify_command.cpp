#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "command.h"
#include "command_output.h"
#include "download/download_record.h"
#include "terminal_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

using download::Finding;

struct Row {
    const history::Record* record;
    Finding finding;
    std::string problem;  // UTF-8
};

Row check(const history::Record& record) {
    download::Verification verification = download::verify_download(record);
    return {&record, verification.finding, std::move(verification.problem)};
}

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

// One row per complete record of `site_base_url` whose id is among `ids` (GBK), or per complete
// record of any site when `ids` is empty: the file is there, has the recorded size and SHA-256,
// and reads to its end. Exit 0 when every file is whole, 1 when any is missing or damaged.
int verify_records(const std::vector<history::Record>& records, const std::string& site_base_url,
                   const std::vector<std::string>& ids, bool json) {
    std::vector<Row> rows;
    for (const history::Record& record : records) {
        if (record.state != history::State::complete) continue;
        if (!ids.empty() &&
            (record.site != site_base_url || std::ranges::find(ids, record.id) == ids.end()))
            continue;
        rows.push_back(check(record));
    }
    const bool all_whole =
        std::ranges::all_of(rows, [](const Row& row) { return row.finding == Finding::whole; });
    if (json) {
        nlohmann::json list = nlohmann::json::array();
        for (const Row& row : rows) {
            list.push_back({{"site", text::to_utf8(row.record->site)},
                            {"id", text::to_utf8(row.record->id)},
                            {"title", text::to_utf8(row.record->title)},
                            {"path", text::to_utf8(row.record->path)},
                            {"result", finding_name(row.finding)},
                            {"problem", row.problem.empty() ? nlohmann::json(nullptr)
                                                            : nlohmann::json(row.problem)}});
        }
        print_json(list);
    } else {
        std::vector<std::vector<std::string>> lines = {{"结果", "ID", "书名", "文件", "原因"}};
        for (const Row& row : rows) {
            lines.push_back({download::finding_label(row.finding), text::to_utf8(row.record->id),
                             text::to_utf8(row.record->title), text::to_utf8(row.record->path),
                             row.problem});
        }
        for (const std::string& line : aligned_rows(lines)) std::printf("%s\n", line.c_str());
        const auto bad = std::ranges::count_if(
            rows, [](const Row& row) { return row.finding != Finding::whole; });
        std::printf("校验了 %zu 个文件，%td 个缺失或损坏\n", rows.size(), bad);
    }
    return all_whole ? success : not_there;
}

}  // namespace

Command verify_command() {
    auto ids = std::make_shared<std::vector<std::string>>();
    return {"verify", "Check that the recorded complete downloads are still whole",
            [ids](CLI::App& command) {
                command.add_option("ID", *ids,
                                   "Only these novels (default: every complete download)");
            },
            [ids](Context& context) {
                std::vector<std::string> gbk_ids;
                for (const std::string& id : *ids) gbk_ids.push_back(text::to_gbk(id));
                // Why it cannot be read is on standard error already, from the history itself.
                const auto records = context.history().records();
                if (!records) return static_cast<int>(not_there);
                return verify_records(*records, context.reader.site_base_url(), gbk_ids,
                                      context.options.json);
            }};
}

}  // namespace lorevane::cli
