#include "download/reply_decision.h"

#include <optional>
#include <string>

#include "net/header_text.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

bool take_prefix_ignoring_case(std::string_view& text, std::string_view prefix) {
    if (!text::starts_with_ignoring_case(text, prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// "bytes first-last/size" and "bytes */size"; a size of "*" reads as none.
struct ContentRange {
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    std::optional<std::int64_t> size;
};

std::optional<ContentRange> content_range(std::string_view value) {
    if (!take_prefix_ignoring_case(value, "bytes ")) return std::nullopt;
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view span = value.substr(0, slash);
    const std::string_view size = value.substr(slash + 1);
    ContentRange range;
    if (size != "*") {
        range.size = text::whole_number(size);
        if (!range.size) return std::nullopt;
    }
    if (span == "*") return range;
    const std::size_t dash = span.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    range.first = text::whole_number(span.substr(0, dash));
    range.last = text::whole_number(span.substr(dash + 1));
    if (!range.first || !range.last || *range.last < *range.first) return std::nullopt;
    if (range.size && *range.last >= *range.size) return std::nullopt;
    return range;
}

// A body in any coding but identity is not the file's bytes.
bool body_is_plain(std::string_view header_text) {
    const std::optional<std::string> coding = net::response_field(header_text, "Content-Encoding");
    if (!coding || coding->empty()) return true;
    return text::equals_ignoring_case(*coding, "identity");
}

// A page (a login, an error) where the file was asked for.
bool is_web_page(std::string_view header_text) {
    const std::optional<std::string> type = net::response_field(header_text, "Content-Type");
    if (!type) return false;
    return text::starts_with_ignoring_case(*type, "text/html") ||
           text::starts_with_ignoring_case(*type, "application/xhtml+xml");
}

ReplyDecision refused(std::string_view rule) {
    return {.action = ReplyAction::refuse, .total = 0, .full_size = std::nullopt, .refusal = rule};
}

constexpr std::string_view encoded_body = "its body is encoded (Content-Encoding)";

}  // namespace

ReplyDecision decide_reply(int status_code, std::string_view header_text, std::int64_t file_length,
                           std::optional<std::int64_t> known_full_size) {
    const std::optional<std::string> length_field =
        net::response_field(header_text, "Content-Length");
    std::optional<std::int64_t> length;
    if (length_field) {
        length = text::whole_number(*length_field);
        // A length that is no number leaves the body's end unknown: nothing to trust.
        if (!length) return refused("its Content-Length is not a number");
    }
    const std::optional<std::string> range_field =
        net::response_field(header_text, "Content-Range");
    const std::optional<ContentRange> range =
        range_field ? content_range(*range_field) : std::nullopt;
    // The bytes on disk are a prefix of another file than the one the server has now.
    const bool other_file =
        range && range->size && known_full_size && *range->size != *known_full_size;

    switch (status_code) {
        case 200:
            if (!body_is_plain(header_text)) return refused(encoded_body);
            if (is_web_page(header_text)) return refused(web_page_refusal);
            return {ReplyAction::restart, length.value_or(0), length, {}};
        case 206: {
            if (!body_is_plain(header_text)) return refused(encoded_body);
            if (is_web_page(header_text)) return refused(web_page_refusal);
            if (other_file) return {ReplyAction::start_over, 0, range->size, {}};
            if (!range || !range->first || *range->first != file_length) {
                return refused("its Content-Range does not continue the file from its length");
            }
            // The numbers may sit at the top of the 64-bit range: a span or a final size that
            // cannot be counted is no reply to trust.
            std::int64_t span = 0;
            std::int64_t total = 0;
            if (__builtin_add_overflow(*range->last - *range->first, 1, &span) ||
                (length && *length != span) || __builtin_add_overflow(*range->last, 1, &total)) {
                return refused("its Content-Range and Content-Length do not agree");
            }
            return {ReplyAction::append, total, range->size, {}};
        }
        case 416:
            if (other_file) return {ReplyAction::start_over, 0, range->size, {}};
            if (range && !range->first && range->size && *range->size == file_length) {
                return {ReplyAction::complete, file_length, range->size, {}};
            }
            return refused("the range is past the end of a file of another size");
        default:
            return refused("its status is none of 200, 206 and 416");
    }
}

}  // namespace lorevane::download
