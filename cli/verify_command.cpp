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
#include "history/record_status.h"
#include "terminal_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

using download::Finding;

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

// Why the file is not whole, and where a damaged one went or why it stayed (UTF-8); for a whole
// file, what could not be checked.
std::string reason(const download::RecordVerification& result) {
    if (result.verification.encrypted) return std::string(history::encrypted_note);
    std::string text = result.verification.problem;
    if (!result.moved_to.empty())
        text += "; moved to " + text::to_utf8(result.moved_to);
    else if (!result.move_error.empty())
        text += "; cannot be moved aside: " + result.move_error;
    return text;
}

const std::vector<std::string> verify_heading = {"结果", "ID", "书名", "文件", "原因"};

// The complete records of `site_base_url` whose id is among `ids` (GBK), or of any site when
// `ids` is empty: for each, verify_record reads the file, and moves a damaged one aside and
// records it so. A row per record, printed as its file is read: the records are walked twice,
// once to measure the columns, and never all held. Exit 0 when every file is whole, 1 when any
// is missing or damaged, or the history cannot be read.
int verify_records(history::History& history, const std::string& site_base_url,
                   const std::vector<std::string>& ids, bool json) {
    const auto chosen = [&](const history::Record& record) {
        return record.state == history::State::complete &&
               (ids.empty() ||
                (record.site == site_base_url && std::ranges::find(ids, record.id) != ids.end()));
    };
    AlignedColumns columns;
    columns.measure(verify_heading);
    for (const Finding finding : {Finding::whole, Finding::missing, Finding::damaged})
        columns.measure({download::finding_label(finding)});
    if (!json && !history.each_record([&](const history::Record& record) {
            if (chosen(record))
                columns.measure({"", text::to_utf8(record.id), text::to_utf8(record.title),
                                 text::to_utf8(record.path)});
            return true;
        }))
        return not_there;

    JsonArrayOutput output;
    if (!json) std::printf("%s\n", columns.line(verify_heading).c_str());
    std::size_t verified = 0;
    std::size_t bad = 0;
    // A damaged file's record, written as the walk goes, moves ahead of where the walk stands:
    // it is not met again.
    const bool read = history.each_record([&](const history::Record& record) {
        if (!chosen(record)) return true;
        const std::optional<download::RecordVerification> result =
            download::verify_record(history, record, static_cast<std::int64_t>(std::time(nullptr)));
        if (!result) return true;
        const Finding finding = result->verification.finding;
        ++verified;
        if (finding != Finding::whole) ++bad;
        const std::string& problem = result->verification.problem;
        if (json) {
            output.add(
                {{"site", text::to_utf8(record.site)},
                 {"id", text::to_utf8(record.id)},
                 {"title", text::to_utf8(record.title)},
                 {"path", text::to_utf8(record.path)},
                 {"result", finding_name(finding)},
                 {"encrypted", result->verification.encrypted},
                 {"problem", problem.empty() ? nlohmann::json(nullptr) : nlohmann::json(problem)},
                 {"moved_to", result->moved_to.empty()
                                  ? nlohmann::json(nullptr)
                                  : nlohmann::json(text::to_utf8(result->moved_to))}});
        } else {
            std::printf("%s\n", columns
                                    .line({download::finding_label(finding),
                                           text::to_utf8(record.id), text::to_utf8(record.title),
                                           text::to_utf8(record.path), reason(*result)})
                                    .c_str());
        }
        return true;
    });
    if (!read) return not_there;
    if (json)
        output.end();
    else
        std::printf("校验了 %zu 个文件，%zu 个缺失或损坏\n", verified, bad);
    return bad == 0 ? success : not_there;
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
                return verify_records(context.history(), context.reader.site_base_url(), gbk_ids,
                                      context.options.json);
            }};
}

}  // namespace lorevane::cli
