// The address handed to libcurl, from any GBK text after the scheme: when there is one, it is
// an http address of printable ASCII only.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "net/request_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url = "http://" + std::string(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> target = lorevane::net::request_url(url);
    if (!target) return 0;
    if (!target->starts_with("http://")) std::abort();
    for (const char c : *target) {
        if (c <= 0x20 || c >= 0x7F) std::abort();
    }
    return 0;
}
