#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace lorevane::text {

// Owns one iconv conversion descriptor. Conversion never stops at bad input: each character
// the target lacks and each invalid sequence becomes a replacement ("?" unless told) and the
// rest of the input is kept.
class CharsetConverter {
  public:
    // How many bytes the character or invalid sequence at the front of `rest` spans (at least
    // 1, at most rest.size()). Called only where iconv refused the input.
    using UnitLength = std::size_t (*)(std::string_view rest);
    // Each refused byte on its own: for input known to be sound, or a charset whose sequences
    // the caller does not tell apart.
    static std::size_t one_byte(std::string_view) { return 1; }

    CharsetConverter(const char* to, const char* from);
    ~CharsetConverter();
    CharsetConverter(CharsetConverter&& other) noexcept;
    CharsetConverter& operator=(CharsetConverter&& other) noexcept;
    CharsetConverter(const CharsetConverter&) = delete;
    CharsetConverter& operator=(const CharsetConverter&) = delete;

    // False when iconv does not know one of the charsets.
    bool valid() const { return handle_ != invalid_handle(); }

    // Appends the converted `in` to `out`. Does nothing when the converter is not valid.
    void convert(std::string_view in, std::string& out, UnitLength unit_length) {
        convert(in, out, unit_length, "?");
    }
    // The same with `replacement` (in the target charset) for each character or sequence that
    // does not convert; returns how many there were.
    std::size_t convert(std::string_view in, std::string& out, UnitLength unit_length,
                        std::string_view replacement);

  private:
    static iconv_t invalid_handle() { return reinterpret_cast<iconv_t>(-1); }  // NOLINT

    iconv_t handle_;
};

}  // namespace lorevane::text
