/*
 * Supplies the site and version-page addresses, either the ones built in or ones checked from a
 * command-line value. The site form is the page form with its trailing slashes removed.
 */
#include "catalogue/site_addresses.h"

#include <algorithm>

#include "text/gbk_text.h"

namespace lorevane::catalogue {

SiteAddresses built_in_site_addresses() {
    return {LOREVANE_SITE_BASE_URL, LOREVANE_UPDATE_PAGE_URL};
}

std::string page_address_from_option(std::string_view value) {
    std::string_view rest;
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (text::starts_with_ignoring_case(value, scheme)) rest = value.substr(scheme.size());
    }
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
        return {};
    }
    // The whole value is checked, scheme included, so a blank or a non-ASCII byte anywhere rejects
    // it.
    const bool printable = std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f;
    });
    return printable ? std::string(value) : std::string{};
}

std::string site_address_from_option(std::string_view value) {
    std::string address = page_address_from_option(value);
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

}  // namespace lorevane::catalogue
