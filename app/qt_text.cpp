/*
 * Converts between GBK and Qt's strings by way of UTF-8, using the text library's converters in
 * both directions.
 */
#include "app/qt_text.h"

#include "text/gbk_text.h"

namespace lorevane::app {

QString from_gbk(const std::string& gbk) {
    return from_utf8(text::to_utf8(gbk));
}

QString from_utf8(std::string_view utf8) {
    // The length is passed explicitly, since a string_view need not end in a null.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string to_gbk(const QString& qt_text) {
    const QByteArray utf8 = qt_text.toUtf8();
    return text::to_gbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace lorevane::app
