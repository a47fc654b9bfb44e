// The response step over any head, cookies and body: header text, status text, Set-Cookie
// lines and their merge, Location, the charset declaration and the conversion to GBK: no
// sanitizer report, and the head is kept as it came.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/response.h"
#include "net/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool complete = input.ConsumeBool();
    const bool update_cookies = input.ConsumeBool();
    lorevane::net::Session session;
    lorevane::net::WebResponse response;
    response.send_cookies = input.ConsumeRandomLengthString(128);
    const std::string head = input.ConsumeRandomLengthString(4096);
    const std::string body = input.ConsumeRemainingBytesAsString();
    lorevane::net::handle_response(session, head, lorevane::text::Bytes(body.begin(), body.end()),
                                   complete, update_cookies, response);
    if (!head.empty() && response.response_headers != head) std::abort();
    return 0;
}
