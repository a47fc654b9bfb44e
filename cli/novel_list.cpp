#include "novel_list.h"

#include <cstdio>

#include "terminal_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

nlohmann::json downloaded_value(const Marks& marks, const std::string& gbk_id) {
    const auto found = marks.find(gbk_id);
    if (found == marks.end()) return nullptr;
    return history::state_name(found->second.state);
}

}  // namespace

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

nlohmann::json novels_json(const std::vector<site::Novel>& novels, const Marks& marks) {
    nlohmann::json list = nlohmann::json::array();
    for (const site::Novel& novel : novels) {
        list.push_back({{"id", text::to_utf8(novel.id)},
                        {"title", text::to_utf8(novel.title)},
                        {"author", text::to_utf8(novel.author)},
                        {"size", text::to_utf8(novel.size)},
                        {"publisher", text::to_utf8(novel.publisher)},
                        {"time", text::to_utf8(novel.time)},
                        {"synopsis", text::to_utf8(site::synopsis_text(novel))},
                        {"downloaded", downloaded_value(marks, novel.id)}});
    }
    return list;
}

void print_novels(const std::vector<site::Novel>& novels, const Marks& marks) {
    std::vector<std::vector<std::string>> rows = {{"ID", "书名", "作者", "大小", "发布者", "时间"}};
    for (const site::Novel& novel : novels) {
        rows.push_back({text::to_utf8(novel.id), text::to_utf8(novel.title),
                        text::to_utf8(novel.author), text::to_utf8(novel.size),
                        text::to_utf8(novel.publisher), text::to_utf8(novel.time)});
    }
    const std::vector<std::string> lines = aligned_rows(rows);
    std::printf("  %s\n", lines.front().c_str());
    for (std::size_t i = 0; i < novels.size(); ++i) {
        std::printf("%s%s\n", padded(mark_symbol(marks, novels[i].id), 2).c_str(),
                    lines[i + 1].c_str());
        for (const std::string& line : text::split(site::synopsis_text(novels[i]), "\n"))
            std::printf("    %s\n", text::to_utf8(line).c_str());
    }
}

}  // namespace lorevane::cli
