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

const std::vector<std::string> history_heading = {"状态", "ID", "书名", "文件", "字节", "时间"};
constexpr const char* note_heading = "备注";

// A record's note ends its row; a row without one has no trailing blanks.
std::vector<std::string> history_row(const history::Record& record) {
    std::vector<std::string> row = {std::string(history::state_label(record.state)),
                                    text::to_utf8(record.id),
                                    text::to_utf8(record.title),
                                    text::to_utf8(record.path),
                                    text::decimal(record.bytes) + "/" +
                                        (record.full_size ? text::decimal(*record.full_size) : "?"),
                                    time_text(record.last_time)};
    if (!record.note.empty()) row.push_back(text::to_utf8(record.note));
    return row;
}

// The records, newest first, as aligned columns (state, id, title, file, bytes of the full
// size, last time, and a note when any record has one) and a count. The records are read
// twice, once to measure the columns, and are never all held; false when the history cannot
// be read.
bool print_history(const history::History& history) {
    AlignedColumns columns;
    std::vector<std::string> heading = history_heading;
    columns.measure(heading);
    if (!history.each_record([&](const history::Record& record) {
            columns.measure(history_row(record));
            if (!record.note.empty() && heading.size() == history_heading.size())
                heading.push_back(note_heading);
            return true;
        }))
        return false;
    std::printf("%s\n", columns.line(heading).c_str());
    std::size_t count = 0;
    if (!history.each_record([&](const history::Record& record) {
            std::printf("%s\n", columns.line(history_row(record)).c_str());
            ++count;
            return true;
        }))
        return false;
    std::printf("%zu 条下载记录\n", count);
    return true;
}

nlohmann::json history_json(const history::Record& record) {
    return {{"site", text::to_utf8(record.site)},
            {"id", text::to_utf8(record.id)},
            {"title", text::to_utf8(record.title)},
            {"path", text::to_utf8(record.path)},
            {"bytes", record.bytes},
            {"full_size",
             record.full_size ? nlohmann::json(*record.full_size) : nlohmann::json(nullptr)},
            {"state", history::state_name(record.state)},
            {"encrypted", history::noted_encrypted(record)},
            {"first_time", record.first_time},
            {"last_time", record.last_time}};
}

// The records as one JSON array, each element printed as it is read; nothing is printed when the
// history cannot be read at all.
bool print_history_json(const history::History& history) {
    JsonArrayOutput output;
    if (!history.each_record([&](const history::Record& record) {
            output.add(history_json(record));
            return true;
        }))
        return false;
    output.end();
    return true;
}

}  // namespace

Command history_command() {
    return {"history", "The downloads of both programs, newest first", {}, [](Context& context) {
                const history::History& history = context.history_to_read();
                // Why it cannot be read is on standard error already, from the history itself.
                const bool read =
                    context.options.json ? print_history_json(history) : print_history(history);
                return static_cast<int>(read ? success : not_there);
            }};
}

}  // namespace lorevane::cli
