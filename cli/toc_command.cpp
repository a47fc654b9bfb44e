/*
 * Builds the toc command, which opens only a book's contents and prints them. shown_entries pairs
 * each contents entry with its character offset, its length and a running chapter number.
 * print_contents then writes one of two outputs. The JSON output is a single document holding the
 * file's hash, its character count, each part's encoding with what decided it, and the entries.
 * The text output lists the entries followed by one line per part.
 */
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "book_argument.h"
#include "command.h"
#include "command_output.h"

namespace lorevane::cli {
namespace {

const char* level_name(books::Level level) {
    switch (level) {
        case books::Level::part:
            return "part";
        case books::Level::volume:
            return "volume";
        case books::Level::chapter:
            return "chapter";
    }
    // Reached only for a value outside the listed levels.
    return "";
}

// Names for what settled a part's encoding, used by both outputs.
const char* evidence_name(books::EncodingEvidence evidence) {
    switch (evidence) {
        case books::EncodingEvidence::byte_order_mark:
            return "byte-order mark";
        case books::EncodingEvidence::valid_utf8:
            return "valid UTF-8";
        case books::EncodingEvidence::zero_bytes:
            return "zero bytes";
        case books::EncodingEvidence::statistics:
            return "statistics";
        case books::EncodingEvidence::override:
            return "chosen";
        case books::EncodingEvidence::high_bytes:
            return "high bytes";
    }
    return "";
}

// entry points into book.contents, so a Shown is only usable while that book lives.
struct Shown {
    const books::ContentsEntry* entry;
    std::size_t offset;  // characters
    std::size_t length;  // characters
    int chapter;         // its number for read --chapter; 0 for a volume or part
};

std::vector<Shown> shown_entries(const books::Book& book) {
    std::vector<Shown> shown;
    int chapter = 0;
    for (const books::ContentsEntry& entry : book.contents) {
        shown.push_back({&entry, entry.character_offset, entry.character_length,
                         entry.level == books::Level::chapter ? ++chapter : 0});
    }
    return shown;
}

int print_contents(const books::Book& book, const std::string& path, bool json) {
    const std::vector<Shown> shown = shown_entries(book);
    if (json) {
        // One object per part of the file, with the encoding chosen and what decided it.
        nlohmann::json parts = nlohmann::json::array();
        for (const books::BookPart& part : book.parts) {
            parts.push_back({{"name", part.name},
                             {"encoding", books::encoding_name(part.encoding)},
                             {"decided_by", evidence_name(part.evidence)},
                             {"replaced", part.replaced}});
        }
        nlohmann::json entries = nlohmann::json::array();
        for (const Shown& s : shown) {
            entries.push_back(
                {{"level", level_name(s.entry->level)},
                 {"title", books::shown_title(*s.entry)},
                 {"number", s.entry->number ? nlohmann::json(*s.entry->number) : nullptr},
                 {"chapter", s.chapter != 0 ? nlohmann::json(s.chapter) : nullptr},
                 {"offset", s.offset},
                 {"length", s.length}});
        }
        print_json({{"path", path},
                    {"sha256", book.sha256},
                    {"characters", book.characters},
                    {"replaced", book.replaced()},
                    {"parts", parts},
                    {"contents", entries}});
        return success;
    }
    // Text output shows parts in 【】 and volumes bare. Chapters get a six-wide number, the shown
    // title, and the character offset and length.
    for (const Shown& s : shown) {
        switch (s.entry->level) {
            case books::Level::part:
                std::printf("【%s】\n", s.entry->title.c_str());
                break;
            case books::Level::volume:
                std::printf("%s\n", s.entry->title.c_str());
                break;
            case books::Level::chapter:
                std::printf("%6d  %s  (%zu, %zu)\n", s.chapter,
                            books::shown_title(*s.entry).c_str(), s.offset, s.length);
                break;
        }
    }
    for (const books::BookPart& part : book.parts) {
        std::printf("%s: %s (%s)", part.name.c_str(), books::encoding_name(part.encoding),
                    evidence_name(part.evidence));
        // The count of replaced characters appears only when some were replaced.
        if (part.replaced != 0) std::printf("，%zu 处无法解码，已替换为 U+FFFD", part.replaced);
        std::printf("\n");
    }
    return success;
}

}  // namespace

Command toc_command() {
    struct Wanted {
        BookArgument book;
        bool json = false;
    };
    // Shared by both lambdas so the run step sees what parsing filled in.
    auto wanted = std::make_shared<Wanted>();
    return {"toc", "List a downloaded book's volumes and chapters (character offsets and lengths)",
            [wanted](CLI::App& command) {
                add_book_arguments(command, wanted->book, true);
                // Either this flag or the global JSON option selects JSON output.
                command.add_flag("--json", wanted->json, "One JSON document");
            },
            [wanted](Context& context) {
                books::Book book;
                std::string path;
                // The contents alone: a cached book's text is not read.
                if (const auto code =
                        open_book_argument(context, wanted->book, book, path, nullptr, true))
                    return *code;
                return print_contents(book, path, wanted->json || context.options.json);
            }};
}

}  // namespace lorevane::cli
