// The name of a download's file from any title, address and id: one entry directly inside the
// folder, with no separator and no control character, in GBK and in the UTF-8 of the path.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "download/safe_file_name.h"
#include "text/gbk_text.h"

namespace {

bool names_one_entry(const std::string& name) {
    const bool clean = std::ranges::none_of(name, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == '/' || byte < 0x20 || byte == 0x7F;
    });
    return clean && !name.empty() && name != "." && name != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string title = input.ConsumeRandomLengthString(64);
    const std::string id = input.ConsumeRandomLengthString(16);
    const std::string address = input.ConsumeRemainingBytesAsString();

    const std::string name = lorevane::download::download_file_name(
        title, lorevane::download::address_extension(address), id);
    const std::string utf8 = lorevane::text::to_utf8(name);
    if (!names_one_entry(name) || !names_one_entry(utf8)) std::abort();
    const std::filesystem::path folder = "/folder";
    const std::filesystem::path joined = (folder / utf8).lexically_normal();
    if (joined.parent_path() != folder || joined.filename() != utf8) std::abort();
    return 0;
}
