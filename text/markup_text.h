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

}  // namespace lorevane::text
