/*
 * Writes a book, opened from the command's book arguments, as an EPUB or a text file. The run
 * lambda first checks the format-specific flags against --format. It then opens the book and its
 * history record, if any, and picks the target. It refuses to write over the book's own file, or
 * over an existing file the user did not name, before handing off to write_epub or
 * write_text_export. EPUB metadata comes from the history record when there is one; otherwise the
 * title is the file's stem and the identifier comes from the book's SHA-256. ExportProgress
 * throttles the progress line and also serves as the stop check during the EPUB write.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "book_argument.h"
#include "books/epub_export.h"
#include "books/export_name.h"
#include "books/text_export.h"
#include "command.h"
#include "command_output.h"
#include "site/reader.h"
#include "stop_signal.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

// Compares device and inode, so two spellings of one path, or a link to it, count as the same
// file; false when either path cannot be stat'ed, as with a target not yet created.
bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// "导出 120/5000" on standard error, redrawn at most ten times a second.
class ExportProgress {
  public:
    bool operator()(std::size_t done, std::size_t all) {
        const auto now = std::chrono::steady_clock::now();
        // The final call always draws, so the finished count is shown even when it comes within
        // 100 ms of the last redraw.
        if (done == all || now - last_draw_ >= std::chrono::milliseconds(100)) {
            last_draw_ = now;
            // The carriage return goes back to the start of the line, and the escape clears the
            // rest of it, so a shorter line leaves no characters of a longer one behind.
            std::fprintf(stderr, "\r导出 %zu/%zu\033[K", done, all);
            // The line break comes only at the end, so the final count stays visible and later
            // messages start on a new line.
            if (done == all) std::fprintf(stderr, "\n");
        }
        // A false return once a stop signal has arrived asks the writer to stop.
        return stop_signal() == 0;
    }

  private:
    std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace

Command export_command() {
    struct Wanted {
        BookArgument book;
        std::string format;
        std::string to;
        std::string encoding;
        bool bom = false;
        bool crlf = false;
        bool no_cover = false;
    };
    auto wanted = std::make_shared<Wanted>();
    return {
        "export", "Write a downloaded book as an EPUB or a text file",
        [wanted](CLI::App& command) {
            add_book_arguments(command, wanted->book, false);
            command.add_option("--format", wanted->format, "epub or txt")->required();
            command.add_option("--to", wanted->to,
                               "The file to write, or a folder for <name>.epub or <name>.txt "
                               "(default: the current folder)");
            command.add_flag("--no-cover", wanted->no_cover, "epub: make the book without a cover");
            command.add_option("--encoding", wanted->encoding,
                               "txt: utf-8 (the default) or gb18030");
            command.add_flag("--bom", wanted->bom,
                             "txt: begin a UTF-8 file with a byte-order mark");
            command.add_flag("--crlf", wanted->crlf, "txt: end lines with CR LF");
        },
        [wanted](Context& context) {
            const bool epub = wanted->format == "epub";
            if (!epub && wanted->format != "txt")
                return report_bad_use("--format wants epub or txt: " + wanted->format);
            books::TextExportOptions text_options;
            if (epub) {
                // With epub, each txt-only option given is a usage error naming that option;
                // --encoding counts as given when it is non-empty.
                for (const auto& [given, name] :
                     {std::pair{!wanted->encoding.empty(), "--encoding"},
                      std::pair{wanted->bom, "--bom"}, std::pair{wanted->crlf, "--crlf"}}) {
                    if (given) return report_bad_use(std::string(name) + " is for --format txt");
                }
            } else {
                if (wanted->no_cover) return report_bad_use("--no-cover is for --format epub");
                text_options.crlf = wanted->crlf;
                text_options.byte_order_mark = wanted->bom;
                // Matched ignoring case, so "GB18030" works too; --bom is refused with it because
                // the byte-order mark is only for UTF-8 files.
                if (text::equals_ignoring_case(wanted->encoding, "gb18030")) {
                    text_options.gb18030 = true;
                    if (wanted->bom) return report_bad_use("--bom is for UTF-8 files");
                } else if (!wanted->encoding.empty() &&
                           !text::equals_ignoring_case(wanted->encoding, "utf-8")) {
                    return report_bad_use("--encoding wants utf-8 or gb18030: " + wanted->encoding);
                }
            }
            books::Book book;
            std::string path;
            std::optional<history::Record> record;
            if (const auto code = open_book_argument(context, wanted->book, book, path, &record))
                return *code;

            const std::string name = books::export_file_name(
                path, epub ? books::ExportFormat::epub : books::ExportFormat::txt);
            std::string target = wanted->to.empty() ? name : wanted->to;
            std::error_code error;
            // When the target is a folder, the export name is appended, e.g. --to out with out a
            // folder and name x.epub gives out/x.epub.
            if (std::filesystem::is_directory(target, error)) target += "/" + name;
            // Checked before writing, so the export can never truncate the very file it reads the
            // book from.
            if (same_file(target, path)) {
                std::fprintf(stderr,
                             "lorevane-cli: %s is the book's own file; name another with --to\n",
                             target.c_str());
                // Export failures end with not_there (1), as do the refusals below.
                return static_cast<int>(not_there);
            }
            // A file the user did not name is never replaced.
            if (wanted->to.empty() && std::filesystem::exists(target, error)) {
                std::fprintf(stderr, "lorevane-cli: %s exists; name the file with --to\n",
                             target.c_str());
                return static_cast<int>(not_there);
            }
            std::string why;
            bool written = false;
            if (epub) {
                books::EpubOptions options;
                // The default title is the book file's name without its extension, e.g.
                // /books/abc.txt gives abc.
                options.title = std::filesystem::path(path).stem().string();
                if (record) {
                    if (!record->title.empty()) options.title = text::to_utf8(record->title);
                    options.author = text::to_utf8(record->author);
                    options.identifier = books::novel_identifier(context.reader.site_base_url(),
                                                                 text::to_utf8(record->id));
                } else {
                    // A file the history does not name is known by its bytes.
                    options.identifier = books::book_identifier(
                        "urn:sha256:" + (book.sha256.empty() ? path : book.sha256));
                }
                options.modified = std::time(nullptr);
                options.cover = !wanted->no_cover;
                // The site is asked for a cover only when one is wanted, the book holds none, and
                // a history record gives the novel's id.
                if (options.cover && !book.cover && record) {
                    const text::Bytes picture = context.reader.novel_cover(record->id);
                    options.site_cover.assign(picture.begin(), picture.end());
                }
                // The cover fetch may take a while, so a signal during it stops the export before
                // writing starts.
                if (stop_signal()) return static_cast<int>(interrupted);
                ExportProgress progress;
                // Progress is drawn only on a terminal and outside JSON mode; otherwise the
                // callback still reports the stop signal.
                const bool terminal = !context.options.json && ::isatty(STDERR_FILENO) != 0;
                options.progress = [&progress, terminal](std::size_t done, std::size_t all) {
                    return terminal ? progress(done, all) : stop_signal() == 0;
                };
                written = books::write_epub(book, options, target, why);
                // A write that fails after a signal is reported as an interruption, not as a write
                // error.
                if (!written && stop_signal()) return static_cast<int>(interrupted);
            } else {
                written = books::write_text_export(book, text_options, target, why);
            }
            if (!written) {
                std::fprintf(stderr, "lorevane-cli: cannot write %s: %s\n", target.c_str(),
                             why.c_str());
                return static_cast<int>(not_there);
            }
            std::printf("%s\n", target.c_str());
            return static_cast<int>(success);
        }};
}

}  // namespace lorevane::cli
