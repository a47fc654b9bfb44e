#pragma once

#include <QString>
#include <string>

// Where the program's GBK text meets Qt's strings.
namespace lorevane::app {

QString from_gbk(const std::string& gbk);
std::string to_gbk(const QString& qt_text);

}  // namespace lorevane::app
