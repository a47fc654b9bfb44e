/*
 * Checks addresses given as options before they stand in for the built-in site and update-page
 * addresses, with empty text meaning rejected. Both checks require an http or https scheme and
 * printable ASCII throughout. A page address needs only something other than a path, query or
 * fragment right after the scheme. A site address must be just a host and optional port,
 * optionally followed by one slash, which the result drops.
 */
#include "settings/site_addresses.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "text/gbk_text.h"

namespace lorevane::settings {
namespace {

// What follows "http://" or "https://" (in either case); none after any other scheme.
std::optional<std::string_view> after_scheme(std::string_view value) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (text::starts_with_ignoring_case(value, scheme)) return value.substr(scheme.size());
    }
    return std::nullopt;
}

bool printable_ascii(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Space, control bytes and every byte from 0x7F up fail, so a single GBK character rejects
        // the whole address.
        return byte > 0x20 && byte < 0x7f;
    });
}

// Text of one or more characters, each of them wanted.
bool made_of(std::string_view text, bool (*wanted)(char)) {
    return !text.empty() && std::all_of(text.begin(), text.end(), wanted);
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_host_character(char c) {
    const char lower = text::ascii_lower(c);
    return is_digit(c) || (lower >= 'a' && lower <= 'z') || c == '-' || c == '.' || c == '_';
}

bool is_ipv6_character(char c) {
    const char lower = text::ascii_lower(c);
    return is_digit(c) || (lower >= 'a' && lower <= 'f') || c == ':' || c == '.';
}

// A host name, or an IPv6 address in brackets, and an optional port of 1 to 65535: no user
// info, which would take the place of the host.
bool is_host_and_port(std::string_view authority) {
    std::size_t host_end = 0;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        // Empty brackets give close 1 and an empty substring, which made_of rejects.
        if (close == std::string_view::npos ||
            !made_of(authority.substr(1, close - 1), is_ipv6_character)) {
            return false;
        }
        host_end = close + 1;
    } else {
        // With no colon, find returns npos and the min makes the whole authority the host.
        host_end = std::min(authority.find(':'), authority.size());
        if (!made_of(authority.substr(0, host_end), is_host_character)) return false;
    }
    const std::string_view rest = authority.substr(host_end);
    if (rest.empty()) return true;
    // For "host:8080", rest is ":8080" and the port 8080 passes; ":0" fails the range check.
    const std::optional<std::int64_t> port =
        rest.front() == ':' ? text::whole_number(rest.substr(1)) : std::nullopt;
    return port && *port >= 1 && *port <= 65535;
}

}  // namespace

SiteAddresses built_in_site_addresses() {
    return {LOREVANE_SITE_BASE_URL, LOREVANE_UPDATE_PAGE_URL};
}

std::string page_address_from_option(std::string_view value) {
    const std::optional<std::string_view> rest = after_scheme(value);
    if (!rest || rest->empty() || rest->front() == '/' || rest->front() == '?' ||
        rest->front() == '#') {
        return {};
    }
    return printable_ascii(value) ? std::string(value) : std::string{};
}

std::string site_address_from_option(std::string_view value) {
    const std::optional<std::string_view> rest = after_scheme(value);
    if (!rest || !printable_ascii(value)) return {};
    const std::size_t end = std::min(rest->find_first_of("/?#"), rest->size());
    const std::string_view tail = rest->substr(end);
    if ((!tail.empty() && tail != "/") || !is_host_and_port(rest->substr(0, end))) return {};
    return std::string(value.substr(0, value.size() - tail.size()));
}

}  // namespace lorevane::settings
