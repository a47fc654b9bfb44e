#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A book's text as it came (a .txt file's bytes) made into the text the program reads: UTF-8
// with LF line ends. The encoding is decided from the whole text, not its first bytes: files
// that begin with pages of ASCII (a site's notice, a licence) and turn to Chinese later are
// common.
namespace lorevane::books {

enum class Encoding { utf8, gb18030, big5, utf16le, utf16be };

// "UTF-8", "GB18030", "Big5", "UTF-16LE", "UTF-16BE".
const char* encoding_name(Encoding encoding);
// One of the names above, in any letter case ("gbk" and "gb2312" mean GB18030, "utf8" UTF-8);
// none for anything else.
std::optional<Encoding> encoding_from_name(std::string_view name);

// How the encoding was decided, for what a book reports. The cache keeps the number: a new
// kind is added at the end.
enum class EncodingEvidence {
    byte_order_mark,
    valid_utf8,
    zero_bytes,
    statistics,
    override,
    high_bytes,
};

struct EncodingGuess {
    Encoding encoding = Encoding::utf8;
    EncodingEvidence evidence = EncodingEvidence::valid_utf8;
};

// In order: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE); UTF-16 without a mark, told by
// where its zero bytes fall; text that is strict UTF-8 whole; UTF-16 without a mark or any ASCII,
// told by its characters' high bytes; else Big5 or GB18030, the one with fewer invalid
// sequences, then fewer rare characters, then the one the charset detector names.
EncodingGuess guess_encoding(std::string_view bytes);

struct DecodedText {
    std::string text;  // UTF-8, LF line ends, no byte-order mark
    Encoding encoding = Encoding::utf8;
    EncodingEvidence evidence = EncodingEvidence::valid_utf8;
    // Sequences that do not decode in the encoding, each now U+FFFD.
    std::size_t replaced = 0;
};

// Decodes `bytes` in `chosen`, or in the encoding guessed when none is chosen.
DecodedText decode_text(std::string_view bytes, std::optional<Encoding> chosen = std::nullopt);

}  // namespace lorevane::books
