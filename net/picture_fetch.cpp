#include "net/picture_fetch.h"

#include <optional>
#include <utility>

#include "net/request_url.h"
#include "net/transfer.h"

namespace lorevane::net {
namespace {

constexpr std::int64_t max_picture_bytes = 8 * 1024 * 1024;

}  // namespace

text::Bytes fetch_picture(const std::string& address) {
    if (address.empty()) return {};
    std::optional<std::string> target = request_url(address);
    if (!target) return {};
    TransferRequest request;
    request.url = std::move(*target);
    request.http_1_0 = true;
    request.limits = transfer_limits();
    request.max_body_bytes = max_picture_bytes;
    TransferResult result = perform_transfer(request);
    if (result.failure) return {};
    return std::move(result.body);
}

}  // namespace lorevane::net
