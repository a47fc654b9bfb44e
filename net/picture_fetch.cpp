#include "net/picture_fetch.h"

#include <optional>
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
    TransferResult result = perform_transfer(session, request);
    if (result.failure) return {};
    return std::move(result.body);
}

}  // namespace lorevane::net
