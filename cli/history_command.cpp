#include "history_command.h"

#include <cstdio>
#include <ctime>

#include "terminal_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {

std::unique_ptr<history::History> open_history() {
    return history::History::open(history::History::default_path(), [](const std::string& line) {
        std::fprintf(stderr, "lorevane-cli: %s\n", line.c_str());
    });
}

Marks page_marks(const history::History& history, const std::string& site_base_url,
                 const std::vector<site::Novel>& novels) {
    std::vector<std::string> ids;
    ids.reserve(novels.size());
    for (const site::Novel& novel : novels) ids.push_back(novel.id);
    return history.marks(site_base_url, ids);
}

std::string mark_symbol(const Marks& marks, const std::string& gbk_id) {
    const auto found = marks.find(gbk_id);
    if (found == marks.end()) return {};
    return found->second.state == history::State::complete ? "✓" : "½";
}

nlohmann::json downloaded_value(const Marks& marks, const std::string& gbk_id) {
    const auto found = marks.find(gbk_id);
    if (found == marks.end()) return nullptr;
    return history::state_name(found->second.state);
}

namespace {

const char* state_label(history::State state) {
    switch (state) {
        case history::State::complete:
            return "已下载";
        case history::State::partial:
            return "未下载完";
        case history::State::damaged:
            return "已损坏";
    }
    return "";
}

// Local time to the minute.
std::string time_text(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) return text::decimal(seconds);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &local);
    return out;
}

}  // namespace

void print_history(const std::vector<history::Record>& records) {
    std::vector<std::vector<std::string>> rows = {{"状态", "ID", "书名", "文件", "字节", "时间"}};
    for (const history::Record& record : records) {
        rows.push_back({state_label(record.state), text::to_utf8(record.id),
                        text::to_utf8(record.title), text::to_utf8(record.path),
                        text::decimal(record.bytes) + "/" +
                            (record.full_size ? text::decimal(*record.full_size) : "?"),
                        time_text(record.last_time)});
    }
    for (const std::string& line : aligned_rows(rows)) std::printf("%s\n", line.c_str());
    std::printf("%zu 条下载记录\n", records.size());
}

nlohmann::json history_json(const std::vector<history::Record>& records) {
    nlohmann::json list = nlohmann::json::array();
    for (const history::Record& record : records) {
        list.push_back({{"site", text::to_utf8(record.site)},
                        {"id", text::to_utf8(record.id)},
                        {"title", text::to_utf8(record.title)},
                        {"path", text::to_utf8(record.path)},
                        {"bytes", record.bytes},
                        {"full_size", record.full_size ? nlohmann::json(*record.full_size)
                                                       : nlohmann::json(nullptr)},
                        {"state", history::state_name(record.state)},
                        {"first_time", record.first_time},
                        {"last_time", record.last_time}});
    }
    return list;
}

}  // namespace lorevane::cli
