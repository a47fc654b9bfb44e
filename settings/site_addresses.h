#pragma once

#include <string>
#include <string_view>

// Where the program finds the novel site and the page of released versions: fixed when the
// program is built, and replaced for one run by two command-line options that every front end
// offers with the same names and meaning.
namespace lorevane::settings {

struct SiteAddresses {
    // Scheme, host and port, without a trailing "/".
    std::string site_base_url;
    std::string update_page_url;
};

// The addresses the program was built with.
SiteAddresses built_in_site_addresses();

// A command-line option that replaces one of the addresses; it takes one value, an address.
struct AddressOption {
    std::string_view name;
    std::string_view description;
    std::string_view wanted;  // what its value must be, for the message on one that is not
};
inline constexpr std::string_view address_value_name = "URL";
inline constexpr AddressOption site_option{
    "site", "Use the novel site at URL (scheme, host and port) for this run instead of",
    "an http:// or https:// address of a host and an optional port, without a path"};
inline constexpr AddressOption version_page_option{
    "version-page", "Read the released versions from the page at URL for this run instead of",
    "an http:// or https:// address"};

// The value of an address option as the program uses it, of printable ASCII without blanks;
// empty when the value is no such address. A site address is an http or https scheme, a host
// (a name, or an IPv6 address in brackets) and an optional port of 1 to 65535, and at most a "/"
// after them, which it loses: no user info, path, query or fragment, since the site's own paths
// are joined to it. A page address is any http or https address with a host.
std::string site_address_from_option(std::string_view value);
std::string page_address_from_option(std::string_view value);

}  // namespace lorevane::settings
