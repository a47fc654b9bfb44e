#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command.h"
#include "command_output.h"
#include "history/record_status.h"
#include "terminal_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {

namespace {

// Local time to the minute.
std::string time_text(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) return text::decimal(seconds);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &local);
    return out;
}

// The records, newest first, as aligned columns (state, id, title, file, bytes of the full
// size, last time) and a count.
void print_history(const std::vector<history::Record>& records) {
    std::vector<std::vector<std::string>> rows = {{"状态", "ID", "书名", "文件", "字节", "时间"}};
    for (const history::Record& record : records) {
        rows.push_back({std::string(history::state_label(record.state)), text::to_utf8(record.id),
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

}  // namespace

Command history_command() {
    return {"history", "The downloads of both programs, newest first", {}, [](Context& context) {
                // Why it cannot be read is on standard error already, from the history itself.
                const auto records = context.history_to_read().records();
                if (!records) return static_cast<int>(not_there);
                if (context.options.json)
                    print_json(history_json(*records));
                else
                    print_history(*records);
                return static_cast<int>(success);
            }};
}

}  // namespace lorevane::cli
