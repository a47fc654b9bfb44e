/*
 * Renders a page of novels for list and search. novels_json gives one JSON object per novel.
 * print_novels gives aligned columns with a mark cell and the synopsis below each row. Both read
 * the marks by index, in the novels' order.
 */
#include "novel_list.h"

#include <cstdio>

#include "terminal_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

// An update mark still reports "complete", because its download is whole; the change on the site
// shows only in the separate "update" field.
nlohmann::json downloaded_value(const novels::NovelMark& mark) {
    switch (mark.kind) {
        case novels::MarkKind::none:
            return nullptr;
        case novels::MarkKind::partial:
            return history::state_name(history::State::partial);
        case novels::MarkKind::complete:
        case novels::MarkKind::update:
            break;
    }
    return history::state_name(history::State::complete);
}

}  // namespace

// Partial falls through to the final return, so every kind has a symbol and none is the only empty
// cell.
std::string mark_symbol(const novels::NovelMark& mark) {
    switch (mark.kind) {
        case novels::MarkKind::none:
            return {};
        case novels::MarkKind::complete:
            return "✓";
        case novels::MarkKind::update:
            return "↑";
        case novels::MarkKind::partial:
            break;
    }
    return "½";
}

nlohmann::json novels_json(const std::vector<site::Novel>& novels, const Marks& marks) {
    nlohmann::json list = nlohmann::json::array();
    // Indexing by position pairs novels[i] with marks[i], so marks needs at least as many entries
    // as novels.
    for (std::size_t i = 0; i < novels.size(); ++i) {
        const site::Novel& novel = novels[i];
        list.push_back({{"id", text::to_utf8(novel.id)},
                        {"title", text::to_utf8(novel.title)},
                        {"author", text::to_utf8(novel.author)},
                        {"size", text::to_utf8(novel.size)},
                        {"publisher", text::to_utf8(novel.publisher)},
                        {"time", text::to_utf8(novel.time)},
                        {"synopsis", text::to_utf8(site::synopsis_text(novel))},
                        {"downloaded", downloaded_value(marks[i])},
                        {"update", marks[i].kind == novels::MarkKind::update}});
    }
    return list;
}

void print_novels(const std::vector<site::Novel>& novels, const Marks& marks) {
    // The header is row 0, so aligned_rows sizes every column to its widest cell, headers
    // included.
    std::vector<std::vector<std::string>> rows = {{"ID", "书名", "作者", "大小", "发布者", "时间"}};
    for (const site::Novel& novel : novels) {
        rows.push_back({text::to_utf8(novel.id), text::to_utf8(novel.title),
                        text::to_utf8(novel.author), text::to_utf8(novel.size),
                        text::to_utf8(novel.publisher), text::to_utf8(novel.time)});
    }
    const std::vector<std::string> lines = aligned_rows(rows);
    // The two spaces stand in for the mark column that each novel line starts with.
    std::printf("  %s\n", lines.front().c_str());
    for (std::size_t i = 0; i < novels.size(); ++i) {
        // lines[i + 1] skips the header line. The mark is padded to width 2 so the columns stay
        // under the header.
        std::printf("%s%s\n", padded(mark_symbol(marks[i]), 2).c_str(), lines[i + 1].c_str());
        // The synopsis is split while still GBK and each piece is converted on its own, each
        // printed four spaces in.
        for (const std::string& line : text::split(site::synopsis_text(novels[i]), "\n"))
            std::printf("    %s\n", text::to_utf8(line).c_str());
    }
}

}  // namespace lorevane::cli
