#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "book_argument.h"
#include "books/text_export.h"
#include "command.h"
#include "command_output.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

Command export_command() {
    struct Wanted {
        BookArgument book;
        std::string format;
        std::string to;
        std::string encoding = "utf-8";
        bool bom = false;
        bool crlf = false;
    };
    auto wanted = std::make_shared<Wanted>();
    return {
        "export", "Write a downloaded book as a text file, each heading on its own line",
        [wanted](CLI::App& command) {
            add_book_arguments(command, wanted->book, false);
            command.add_option("--format", wanted->format, "txt")->required();
            command.add_option("--to", wanted->to,
                               "The file to write, or a folder for <name>.txt (default: the "
                               "current folder)");
            command.add_option("--encoding", wanted->encoding, "utf-8 (the default) or gb18030");
            command.add_flag("--bom", wanted->bom, "Begin a UTF-8 file with a byte-order mark");
            command.add_flag("--crlf", wanted->crlf, "End lines with CR LF");
        },
        [wanted](Context& context) {
            if (wanted->format != "txt")
                return report_bad_use("--format wants txt: " + wanted->format);
            books::TextExportOptions options;
            options.crlf = wanted->crlf;
            options.byte_order_mark = wanted->bom;
            if (text::equals_ignoring_case(wanted->encoding, "gb18030")) {
                options.gb18030 = true;
                if (wanted->bom) return report_bad_use("--bom is for UTF-8 files");
            } else if (!text::equals_ignoring_case(wanted->encoding, "utf-8")) {
                return report_bad_use("--encoding wants utf-8 or gb18030: " + wanted->encoding);
            }
            books::Book book;
            std::string path;
            if (const auto code = open_book_argument(context, wanted->book, book, path))
                return *code;

            const std::string name = std::filesystem::path(path).stem().string() + ".txt";
            std::string target = wanted->to.empty() ? name : wanted->to;
            std::error_code error;
            if (std::filesystem::is_directory(target, error)) target += "/" + name;
            if (same_file(target, path)) {
                std::fprintf(stderr,
                             "lorevane-cli: %s is the book's own file; name another with --to\n",
                             target.c_str());
                return static_cast<int>(not_there);
            }
            // A file the user did not name is never replaced.
            if (wanted->to.empty() && std::filesystem::exists(target, error)) {
                std::fprintf(stderr, "lorevane-cli: %s exists; name the file with --to\n",
                             target.c_str());
                return static_cast<int>(not_there);
            }
            std::string why;
            if (!books::write_text_export(book, options, target, why)) {
                std::fprintf(stderr, "lorevane-cli: cannot write %s: %s\n", target.c_str(),
                             why.c_str());
                return static_cast<int>(not_there);
            }
            std::printf("%s\n", target.c_str());
            return static_cast<int>(success);
        }};
}

}  // namespace lorevane::cli
