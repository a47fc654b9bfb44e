/*
 * Registers the book argument on a command and turns it into an opened book. The options are
 * checked first, so a bad encoding or heading pattern fails before any file or history is touched.
 * The argument is then taken as a path. Only when no such file exists and the argument is accepted
 * as an id does the history supply the path and SHA-256 of a complete download for the open.
 */
#include "book_argument.h"

#include <sys/stat.h>

#include <cstdio>

#include "command_output.h"
#include "novel_id.h"
#include "settings/user_folders.h"
#include "text/gbk_text.h"

namespace lorevane::cli {

void add_book_arguments(CLI::App& command, BookArgument& argument, bool reading) {
    command
        .add_option("BOOK", argument.book,
                    "A novel's id whose download the history holds, or the path of a file")
        ->required();
    // Commands that do not read the text get only the positional argument.
    if (!reading) return;
    command.add_option("--encoding", argument.encoding,
                       "Read the text as UTF-8, GB18030, Big5, UTF-16LE or UTF-16BE (kept for "
                       "this book)");
    command.add_option("--heading", argument.heading,
                       "A PCRE2 pattern for the heading lines instead of the built-in rules");
}

std::optional<int> open_book_argument(Context& context, const BookArgument& argument,
                                      books::Book& book, std::string& path,
                                      std::optional<history::Record>* record, bool contents_only) {
    books::BookOptions options;
    options.contents_only = contents_only;
    if (!argument.encoding.empty()) {
        options.encoding = books::encoding_from_name(argument.encoding);
        if (!options.encoding) {
            return report_bad_use("--encoding wants UTF-8, GB18030, Big5, UTF-16LE or UTF-16BE: " +
                                  argument.encoding);
        }
    }
    std::optional<books::HeadingMatcher> custom;
    if (!argument.heading.empty()) {
        std::string error;
        custom = books::HeadingMatcher::from_pattern(argument.heading, error);
        if (!custom) return report_bad_use("--heading is not a pattern: " + error);
        // options.headings points into `custom`, which must outlive the open_book call below.
        options.headings = &*custom;
    }

    // A file of that name is the file, even when its name is a number.
    path = argument.book;
    struct stat status {};
    std::string id = argument.book;
    // When stat finds the file, the history is never read; when make_canonical rejects the value,
    // it is opened as a path and fails there if absent.
    if (::stat(path.c_str(), &status) != 0 && make_canonical(id)) {
        auto found = context.history().record(context.reader.site_base_url(), id);
        if (!found || found->state != history::State::complete) {
            std::fprintf(stderr, "lorevane-cli: the history holds no complete download of %s\n",
                         id.c_str());
            return not_there;
        }
        path = text::to_utf8(found->path);
        options.sha256 = found->sha256;
        // Moved only after the path and SHA-256 have been copied out of it.
        if (record != nullptr) *record = std::move(found);
    }
    options.cache_folder = settings::books_cache_folder();
    books::OpenedBook opened = books::open_book(path, options);
    if (!opened.book) {
        std::fprintf(stderr, "lorevane-cli: cannot read %s: %s\n", path.c_str(),
                     opened.why.c_str());
        // A damaged source maps to `failed` (exit 4); every other problem maps to `not_there`
        // (exit 1).
        return opened.problem == books::SourceProblem::damaged ? failed : not_there;
    }
    book = std::move(*opened.book);
    return std::nullopt;
}

}  // namespace lorevane::cli
