#pragma once

#include <optional>
#include <string>

#include "books/book.h"
#include "command.h"

// The book a command works on: ID, a novel of the download history whose complete record names
// its file and its SHA-256, or FILE, any path.
namespace lorevane::cli {

struct BookArgument {
    std::string book;      // ID or FILE, as given
    std::string encoding;  // the encoding the user chose, if any
    std::string heading;   // the user's heading pattern, if any
};

// Adds ID|FILE, and with `reading` --encoding and --heading, to the command.
void add_book_arguments(CLI::App& command, BookArgument& argument, bool reading);

// Opens the book, from the cache of books when it is there. Bad use (an encoding or pattern that
// is not one) is exit 2, a file that cannot be read or an ID without a complete download exit 1,
// a damaged archive exit 4, each said on standard error; none when the book is open. `record`,
// when given, gets the history's record of a book given by its ID. With `contents_only` the
// book may come without its text (books::BookOptions::contents_only).
std::optional<int> open_book_argument(Context& context, const BookArgument& argument,
                                      books::Book& book, std::string& path,
                                      std::optional<history::Record>* record = nullptr,
                                      bool contents_only = false);

}  // namespace lorevane::cli
