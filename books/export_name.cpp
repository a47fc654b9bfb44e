/*
 * Builds the default export name from the book file's stem, adding .epub or .txt by format.
 */
#include "books/export_name.h"

#include <filesystem>

namespace lorevane::books {

std::string export_file_name(const std::string& book_path, ExportFormat format) {
    return std::filesystem::path(book_path).stem().string() +
           (format == ExportFormat::epub ? ".epub" : ".txt");
}

}  // namespace lorevane::books
