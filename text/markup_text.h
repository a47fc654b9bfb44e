#pragma once

#include <string>
#include <string_view>

namespace lorevane::text {

// GBK text with the markup of a page's prose read as text: a "<br>" tag in any spelling
// ("<br>", "<br/>", "<br />", any letter case) becomes a line break ("\n"), and so does a tag
// directly followed by a line break (LF or CR LF) together with it; the character references
// "&amp;", "&lt;", "&gt;", "&quot;", "&#39;" and numeric ones ("&#20013;", "&#x4E2D;") become
// their characters, "?" where GBK has none. Any other tag or reference stays as it is.
std::string markup_as_text(std::string_view gbk);

// The charset a page declares in a "<meta" tag within its first `head_bytes` bytes: the name
// after the first "charset=" that follows "<meta" (letters in any case, line breaks between
// them allowed), after at most one quote or other non-word character; letters, digits, "-" and
// "_". Empty when the head declares none.
std::string declared_charset(std::string_view page, std::size_t head_bytes = 1024);

// Appends UTF-8 text to `out` as XML 1.0 character data, fit for an element or a quoted
// attribute: "&", "<", ">" and '"' as the references every XML parser knows, the characters XML
// 1.0 forbids (control characters other than tab and LF, U+FFFE, U+FFFF) left out, and a byte
// that is not well-formed UTF-8 as U+FFFD.
void append_xml_text(std::string& out, std::string_view utf8);

}  // namespace lorevane::text
