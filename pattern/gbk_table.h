#pragma once

#include <array>

namespace lorevane::pattern {

// Unicode values of GBK. A table lookup per character keeps the conversion of a page to UTF-8
// cheap enough to run over every page, and tells exactly which GBK bytes made each UTF-8
// character.
struct GbkTable {
    // Index: (lead << 8 | trail) - 0x8000; 0 where GBK defines no character.
    std::array<char16_t, 0x8000> double_byte{};
    char16_t single_80 = 0;  // the one single-byte code above ASCII (the euro sign)
};

// Written when the program is built, by make_gbk_table from the system's iconv, so that no run
// pays for reading it from iconv.
extern const GbkTable gbk_table;

}  // namespace lorevane::pattern
