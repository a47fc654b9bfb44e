// The decision on a download's reply, over any status, head and file length: no undefined
// arithmetic, and a reply that is written never claims a size below the bytes already there.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "download/reply_decision.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int statuses[] = {200, 206, 416, 404};
    const int status = input.PickValueInArray(statuses);
    const auto file_length = input.ConsumeIntegralInRange<std::int64_t>(0, INT64_MAX);
    const std::optional<std::int64_t> known_full_size =
        input.ConsumeBool()
            ? std::optional(input.ConsumeIntegralInRange<std::int64_t>(0, INT64_MAX))
            : std::nullopt;
    const std::string head =
        "HTTP/1.1 " + std::to_string(status) + " X\r\n" + input.ConsumeRemainingBytesAsString();

    using lorevane::download::ReplyAction;
    const lorevane::download::ReplyDecision decision =
        lorevane::download::decide_reply(status, head, file_length, known_full_size);
    switch (decision.action) {
        case ReplyAction::append:
            if (decision.total < file_length) std::abort();
            break;
        case ReplyAction::restart:
            if (decision.total < 0) std::abort();
            break;
        case ReplyAction::complete:
            if (decision.total != file_length) std::abort();
            break;
        case ReplyAction::refuse:
        case ReplyAction::start_over:
            break;
    }
    return 0;
}
