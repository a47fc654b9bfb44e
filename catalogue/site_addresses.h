#pragma once

#include <string>
#include <string_view>

// Where the program finds the novel site and the page of released versions: fixed when the
// program is built, and replaced for one run by two command-line options that every front end
// offers with the same names and meaning.
namespace lorevane::catalogue {

struct SiteAddresses {
    // Scheme and host (and a path, when the site lives under one), without a trailing "/".
    std::string site_base_url;
    std::string update_page_url;
};

// The addresses the program was built with.
SiteAddresses built_in_site_addresses();

// A command-line option that replaces one of the addresses; it takes one value, an address.
struct AddressOption {
    std::string_view name;
    std::string_view description;
};
inline constexpr std::string_view address_value_name = "URL";
inline constexpr AddressOption site_option{
    "site", "Use the novel site at URL (scheme and host) for this run instead of"};
inline constexpr AddressOption version_page_option{
    "version-page", "Read the released versions from the page at URL for this run instead of"};

// The value of an address option as the program uses it: an http or https address with a host,
// of printable ASCII without blanks. A site address loses its trailing "/". Empty when the value
// is no such address.
std::string site_address_from_option(std::string_view value);
std::string page_address_from_option(std::string_view value);

}  // namespace lorevane::catalogue
