/*
 * Builds a book's text export and writes it out. Headings that share a line with body text first
 * get line breaks around them. CRLF ends and either GB18030 or a UTF-8 byte-order mark are then
 * applied as asked. The writer puts the bytes in a fresh temporary file beside the target and
 * renames it over the target.
 */
#include "books/text_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "text/charset_converter.h"

namespace lorevane::books {
namespace {

// The book's text with a line break before and after each heading that shares its line with
// body text (found inside a text without line breaks).
std::string with_headings_on_their_lines(const Book& book) {
    const std::string_view text = book.text;
    std::string out;
    out.reserve(text.size() + book.contents.size() * 2);
    std::size_t copied = 0;
    for (const ContentsEntry& entry : book.contents) {
        // Parts, and entries whose piece is past the first, are copied as they stand.
        if (entry.level == Level::part || entry.piece > 1) continue;
        const std::size_t at = text.find(entry.title, entry.offset);
        // An untitled piece or the text before the first heading: its title is not its line.
        if (at != entry.offset && trim_line(text.substr(entry.offset, at - entry.offset)) != "")
            continue;
        if (at == std::string_view::npos) continue;
        out.append(text.substr(copied, entry.offset - copied));
        // A break goes before the heading only when body text precedes it on the same line.
        if (!out.empty() && out.back() != '\n') {
            // The blanks between the body and the heading end no line.
            for (bool trimmed = true; trimmed;) {
                trimmed = false;
                if (out.ends_with(' ') || out.ends_with('\t')) {
                    out.pop_back();
                    trimmed = true;
                } else if (out.ends_with("　")) {
                    // The full-width space is three bytes in UTF-8, so it is cut as a whole.
                    out.resize(out.size() - std::string_view("　").size());
                    trimmed = true;
                }
            }
            out += '\n';
        }
        const std::size_t end = at + entry.title.size();
        out.append(text.substr(entry.offset, end - entry.offset));
        copied = end;
        // A heading at the very end of the text, or already followed by a newline, gets no break
        // after it.
        if (end < text.size() && text[end] != '\n') {
            out += '\n';
            // ASCII blanks separated heading and body; a full-width one indents the paragraph.
            while (copied < text.size() && (text[copied] == ' ' || text[copied] == '\t')) ++copied;
        }
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace

std::string export_text(const Book& book, const TextExportOptions& options) {
    std::string text = with_headings_on_their_lines(book);
    // Every LF becomes CR LF before any GB18030 encoding, in which both stay single ASCII bytes.
    if (options.crlf) {
        std::string crlf;
        crlf.reserve(text.size() + text.size() / 16);
        for (const char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        text = std::move(crlf);
    }
    if (options.gb18030) {
        std::string encoded;
        text::CharsetConverter("GB18030", "UTF-8")
            .convert(text, encoded, text::CharsetConverter::one_byte);
        return encoded;
    }
    // Only UTF-8 gets the mark; the GB18030 branch has already returned.
    if (options.byte_order_mark) text.insert(0, "\xEF\xBB\xBF");
    return text;
}

bool write_text_export(const Book& book, const TextExportOptions& options, const std::string& path,
                       std::string& error) {
    const std::string bytes = export_text(book, options);
    std::random_device random;
    const std::string temporary = path + ".part-" + std::to_string(random());
    // O_EXCL makes the open fail rather than reuse a file that already has this random name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t put = ::write(fd, rest.data(), rest.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(put));
    }
    // Saved before close, which may set errno itself. When the write loop finished, the error
    // reported is that of close or rename instead.
    const int write_error = errno;
    const bool closed = ::close(fd) == 0;
    if (!rest.empty() || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(rest.empty() ? errno : write_error);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace lorevane::books
