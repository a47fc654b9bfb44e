#pragma once

#include <QString>
#include <string>
#include <string_view>

// Where the program's GBK text meets Qt's strings.
namespace lorevane::app {

QString from_gbk(const std::string& gbk);
// A UTF-8 text of the source (a layout name, a literal) as Qt's string.
QString from_utf8(std::string_view utf8);
std::string to_gbk(const QString& qt_text);

}  // namespace lorevane::app
