#include "text/charset_converter.h"

#include <cerrno>
#include <utility>

namespace lorevane::text {

CharsetConverter::CharsetConverter(const char* to, const char* from)
    : handle_(iconv_open(to, from)) {}

CharsetConverter::~CharsetConverter() {
    if (valid()) iconv_close(handle_);
}

CharsetConverter::CharsetConverter(CharsetConverter&& other) noexcept
    : handle_(std::exchange(other.handle_, invalid_handle())) {}

CharsetConverter& CharsetConverter::operator=(CharsetConverter&& other) noexcept {
    if (this != &other) {
        if (valid()) iconv_close(handle_);
        handle_ = std::exchange(other.handle_, invalid_handle());
    }
    return *this;
}

std::size_t CharsetConverter::convert(std::string_view in, std::string& out, UnitLength unit_length,
                                      std::string_view replacement) {
    if (!valid()) return 0;
    std::size_t replaced = 0;
    // A previous call may have stopped in a shift state; start clean.
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);

    std::size_t written = out.size();
    // Enough for GBK <-> UTF-8 in one pass; other charsets grow the buffer below.
    out.resize(written + in.size() + in.size() / 2 + 16);

    // iconv's interface takes non-const input pointers but never writes through them.
    char* in_ptr = const_cast<char*>(in.data());  // NOLINT
    std::size_t in_left = in.size();
    for (;;) {
        char* out_ptr = out.data() + written;
        std::size_t out_left = out.size() - written;
        const std::size_t result = iconv(handle_, &in_ptr, &in_left, &out_ptr, &out_left);
        const int error = errno;
        written = out.size() - out_left;
        if (result != static_cast<std::size_t>(-1)) {
            // Flush a pending shift sequence of stateful targets.
            out_ptr = out.data() + written;
            if (iconv(handle_, nullptr, nullptr, &out_ptr, &out_left) !=
                static_cast<std::size_t>(-1)) {
                written = out.size() - out_left;
                break;
            }
            if (errno != E2BIG) break;
            out.resize(out.size() * 2 + 16);
            continue;
        }
        if (error == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        if (error != EILSEQ && error != EINVAL) break;
        if (out.size() - written < replacement.size()) out.resize(out.size() * 2 + 16);
        out.replace(written, replacement.size(), replacement);
        written += replacement.size();
        ++replaced;
        if (error == EINVAL) {
            // An incomplete sequence at the very end: it is the last character.
            in_left = 0;
            continue;
        }
        std::size_t skip = unit_length(std::string_view(in_ptr, in_left));
        if (skip == 0) skip = 1;
        if (skip > in_left) skip = in_left;
        in_ptr += skip;
        in_left -= skip;
    }
    out.resize(written);
    return replaced;
}

}  // namespace lorevane::text
