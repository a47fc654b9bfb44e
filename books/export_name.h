#pragma once

#include <string>

// What an export is called when the user names no file.
namespace lorevane::books {

enum class ExportFormat { epub, txt };

// The book file's name (UTF-8 path) without its folder and extension, with the format's
// extension: "星海.zip" gives "星海.epub".
std::string export_file_name(const std::string& book_path, ExportFormat format);

}  // namespace lorevane::books
