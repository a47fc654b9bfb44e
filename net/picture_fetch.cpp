/*
 * Fetches a picture through the same address check and transfer engine as pages, but collects the
 * body itself: the head callback decides whether the body is read and the body callback appends
 * each piece to a local buffer. A failure, a refused head or a discarded body gives empty bytes
 * instead of whatever was collected.
 */
#include "net/picture_fetch.h"

#include <optional>
#include <string_view>
#include <utility>

#include "net/request_url.h"
#include "net/transfer.h"

namespace lorevane::net {
namespace {

constexpr std::int64_t max_picture_bytes = 8 * 1024 * 1024;

}  // namespace

text::Bytes fetch_picture(Session& session, const std::string& address) {
    if (address.empty()) return {};
    std::optional<std::string> target = request_url(address);
    if (!target) {
        session.log_request({.method = "GET",
                             .url = text::to_utf8(address),
                             .failure = RequestFailure::url,
                             .error_text = unusable_url_text});
        return {};
    }
    TransferRequest request;
    request.url = std::move(*target);
    request.http_1_0 = true;
    request.limits = session.limits();
    request.max_body_bytes = max_picture_bytes;
    text::Bytes picture;
    TransferReceiver receiver;
    // An error reply's body is a page about the error: it is neither read nor handed back.
    receiver.on_head = [](int status_code, const std::string&) {
        // Any status outside 200 to 299, a 404 page for one, returns false here.
        return status_code >= 200 && status_code < 300;
    };
    receiver.on_body = [&picture](std::string_view piece) {
        picture.insert(picture.end(), piece.begin(), piece.end());
        return true;
    };
    const StreamResult result = stream_transfer(session, request, receiver);
    // Even bytes already appended are dropped in these cases.
    if (result.failure || result.refused || result.discarded) return {};
    return picture;
}

}  // namespace lorevane::net
