#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What a download does with the reply to its range request, decided from the status and the
// head before any body byte reaches the file.
namespace lorevane::download {

enum class ReplyAction {
    append,    // the body continues the file from its length
    restart,   // the body is the whole file: it is written afresh from byte 0
    complete,  // the file is whole already; nothing is written and the download succeeds
    refuse,    // nothing is written and the download fails
    // the server's file is not the one the bytes on disk came from: nothing is written, and the
    // file is fetched again from byte 0
    start_over,
};

struct ReplyDecision {
    ReplyAction action = ReplyAction::refuse;
    // The size the file should reach: the body's length plus the bytes it continues (0 for a
    // body without a length that starts the file afresh).
    std::int64_t total = 0;
    // The server's file's full size, when the reply tells it.
    std::optional<std::int64_t> full_size;
    // With `refuse`: the rule the reply broke, in a few words for a message.
    std::string_view refusal;
};

// What a reply that is a web page is refused with: the archive's address gave a page (a login,
// an error) instead of the file.
inline constexpr std::string_view web_page_refusal =
    "the site answered with a web page instead of the archive";

// `header_text` is the final response's head (status line and header lines, each ending in
// CR LF); `file_length` the bytes already in the file, which the request asked the server to
// send on from; `known_full_size` the full size of the file those bytes came from, when the
// server told it then.
ReplyDecision decide_reply(int status_code, std::string_view header_text, std::int64_t file_length,
                           std::optional<std::int64_t> known_full_size = std::nullopt);

}  // namespace lorevane::download
