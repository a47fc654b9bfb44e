#pragma once

#include <string>

#include "books/book.h"

// A book as one text file: UTF-8 without a byte-order mark and with LF line ends unless asked
// otherwise, each heading on a line of its own, so that opening the file again gives the same
// table of contents.
namespace lorevane::books {

struct TextExportOptions {
    bool byte_order_mark = false;  // UTF-8 only
    bool crlf = false;
    // GB18030 instead of UTF-8: it holds every character, so nothing is lost.
    bool gb18030 = false;
};

// The bytes of the export.
std::string export_text(const Book& book, const TextExportOptions& options);

// Writes the export to `path` (UTF-8) through a temporary file in its folder and a rename, so
// that a file there is replaced whole or not at all. False, with the reason, when it cannot.
bool write_text_export(const Book& book, const TextExportOptions& options, const std::string& path,
                       std::string& error);

}  // namespace lorevane::books
