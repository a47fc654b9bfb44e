// The cookie merge against its plain reading: split both texts, add each old item whose name
// the merged list lacks, drop the deleted ones, join and remove repeats, searching lists as
// they are. Both must give the same text and leave the same arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/cookie_text.h"
#include "text/gbk_text.h"

namespace {

namespace net = lorevane::net;
namespace text = lorevane::text;

std::string plain_merge(std::string& old_cookies, std::string& new_cookies) {
    old_cookies = text::remove_blanks(old_cookies);
    new_cookies = text::remove_blanks(new_cookies);
    std::vector<std::string> merged = text::split(new_cookies, ";");
    for (const std::string& item : text::split(old_cookies, ";")) {
        if (!net::has_cookie_named(merged, net::cookie_name(item))) merged.push_back(item);
    }
    std::string joined;
    for (const std::string& item : merged) {
        if (item.ends_with("=deleted")) continue;
        joined += item + "; ";
    }
    if (!joined.empty()) joined.resize(joined.size() - 2);
    std::vector<std::string> seen;
    std::string result;
    for (const std::string& member : text::split(joined, "; ")) {
        if (text::find_member(seen, member) != -1) continue;
        seen.push_back(member);
        result += member + "; ";
    }
    if (!result.empty()) result.resize(result.size() - 2);
    old_cookies = result;
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::string old_cookies = input.ConsumeRandomLengthString(256);
    std::string new_cookies = input.ConsumeRemainingBytesAsString();
    std::string plain_old = old_cookies;
    std::string plain_new = new_cookies;

    const std::string merged = net::merge_cookies(old_cookies, new_cookies);
    const std::string expected = plain_merge(plain_old, plain_new);
    if (merged != expected || old_cookies != plain_old || new_cookies != plain_new) std::abort();
    return 0;
}
