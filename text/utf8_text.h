#pragma once

#include <cstddef>
#include <string_view>

// UTF-8 as text outside the site's pages is kept (a book, a file name from the file system).
namespace lorevane::text {

// How many bytes of `text` from its start form well-formed UTF-8: no overlong form, no
// surrogate, nothing above U+10FFFF, no sequence cut short.
std::size_t valid_utf8_prefix(std::string_view text);

inline bool is_valid_utf8(std::string_view text) {
    return valid_utf8_prefix(text) == text.size();
}

// The characters of well-formed UTF-8 text: every byte that does not continue a sequence.
std::size_t utf8_length(std::string_view text);

// The byte offset of the character after the first `characters` of `text`, or its size.
std::size_t utf8_offset(std::string_view text, std::size_t characters);

// `offset` moved back to the start of the character it falls in (at most the size of `text`).
std::size_t utf8_character_start(std::string_view text, std::size_t offset);

}  // namespace lorevane::text
