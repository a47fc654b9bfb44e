/*
 * Implements `queue list`: it reads every queue item once and prints them either as a JSON array
 * of all stored fields or as an aligned table with a final count. GBK text is converted to UTF-8
 * only at output, and absent or empty values become JSON null.
 */
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command.h"
#include "command_output.h"
#include "terminal_text.h"
#include "text/amount_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

// An unknown size becomes null rather than 0, so scripts can tell "not known yet" from an empty
// file.
nlohmann::json or_null(const std::optional<std::int64_t>& number) {
    return number ? nlohmann::json(*number) : nlohmann::json(nullptr);
}

// An empty GBK string, such as a reason on an item that did not fail, becomes null instead of "".
nlohmann::json or_null(const std::string& gbk) {
    return gbk.empty() ? nlohmann::json(nullptr) : nlohmann::json(text::to_utf8(gbk));
}

// The fields a runner updates (state, bytes, attempts, next_try) are printed raw, as stored; path
// and reason are null when empty.
nlohmann::json queue_json(const std::vector<history::QueueItem>& items) {
    nlohmann::json list = nlohmann::json::array();
    for (const history::QueueItem& item : items) {
        list.push_back({{"item", item.item},
                        {"site", text::to_utf8(item.novel.site)},
                        {"id", text::to_utf8(item.novel.id)},
                        {"title", text::to_utf8(item.novel.title)},
                        {"folder", text::to_utf8(item.novel.folder)},
                        {"state", history::queue_state_name(item.state)},
                        {"path", or_null(item.path)},
                        {"bytes", item.bytes},
                        {"full_size", or_null(item.full_size)},
                        {"attempts", item.attempts},
                        {"next_try", item.next_try},
                        {"reason", or_null(item.reason)}});
    }
    return list;
}

// In the queue's order, as aligned columns (state, id, title, bytes of the full size, why it
// failed) and a count.
void print_queue(const std::vector<history::QueueItem>& items) {
    // The header row goes through aligned_rows with the data, so each column is as wide as its
    // widest cell.
    std::vector<std::vector<std::string>> rows = {{"状态", "ID", "书名", "大小", "原因"}};
    for (const history::QueueItem& item : items) {
        // The size cell reads "bytes / full size", with "?" when the full size is not known yet;
        // for example "1.2 MB / ?".
        rows.push_back(
            {std::string(history::queue_state_label(item.state)), text::to_utf8(item.novel.id),
             text::to_utf8(item.novel.title),
             text::data_size_text(static_cast<double>(item.bytes)) + " / " +
                 (item.full_size ? text::data_size_text(static_cast<double>(*item.full_size))
                                 : "?"),
             text::to_utf8(item.reason)});
    }
    // The header prints first, then one line per item in queue order.
    for (const std::string& line : aligned_rows(rows)) std::printf("%s\n", line.c_str());
    std::printf("%zu 项\n", items.size());
}

}  // namespace

// Unlike clear, list tells a failed read apart from an empty queue: an empty queue prints just the
// header and "0 项".
Command queue_list_command() {
    return {"list", "The queue, in its order", {}, [](Context& context) {
                history::DownloadQueue* queue = context.queue();
                if (queue == nullptr) return static_cast<int>(failed);
                // items() gives nothing when the queue cannot be read; this is reported separately
                // from the failure to open the queue above.
                const auto items = queue->items();
                if (!items) {
                    std::fprintf(stderr, "lorevane-cli: the download queue cannot be read\n");
                    return static_cast<int>(failed);
                }
                if (context.options.json)
                    print_json(queue_json(*items));
                else
                    print_queue(*items);
                return static_cast<int>(success);
            }};
}

}  // namespace lorevane::cli
