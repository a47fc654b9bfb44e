/*
 * Builds the read command. The option parser fills a shared Wanted, and the run step opens the
 * book it names. When --chapter is given, the run step narrows the text to that one chapter, then
 * writes the text raw to standard output.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "book_argument.h"
#include "command.h"
#include "command_output.h"

namespace lorevane::cli {

Command read_command() {
    struct Wanted {
        BookArgument book;
        int chapter = 0;
    };
    // Both lambdas hold this one Wanted, so the values parsed in the first are the ones the second
    // reads.
    auto wanted = std::make_shared<Wanted>();
    return {
        "read", "Print a downloaded book, or one of its chapters, for a pager or a screen reader",
        [wanted](CLI::App& command) {
            add_book_arguments(command, wanted->book, true);
            command.add_option("--chapter", wanted->chapter,
                               "The chapter's number, as toc gives it (default: the whole book)");
        },
        [wanted](Context& context) {
            books::Book book;
            std::string path;
            if (const auto code = open_book_argument(context, wanted->book, book, path))
                return *code;
            std::string_view text = book.text;
            if (wanted->chapter != 0) {
                const auto chapters = book.chapters();
                // Chapters count from 1: with 12 chapters, 12 picks chapters[11], while 13 or -1
                // is refused.
                if (wanted->chapter < 0 ||
                    static_cast<std::size_t>(wanted->chapter) > chapters.size()) {
                    return report_bad_use("--chapter wants 1 to " +
                                          std::to_string(chapters.size()) + ": " +
                                          std::to_string(wanted->chapter));
                }
                const books::ContentsEntry& entry = *chapters[wanted->chapter - 1];
                text = text.substr(entry.offset, entry.length);
                // A piece of a long chapter begins inside it: say which.
                if (entry.piece > 1) std::printf("%s\n\n", books::shown_title(entry).c_str());
            }
            std::fwrite(text.data(), 1, text.size(), stdout);
            // A final newline is added only when one is missing; an empty text prints nothing at
            // all.
            if (!text.empty() && !text.ends_with('\n')) std::fputc('\n', stdout);
            return static_cast<int>(success);
        }};
}

}  // namespace lorevane::cli
