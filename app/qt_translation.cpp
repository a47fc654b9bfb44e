/*
 * Loads Qt's own Chinese translation from Qt's installed translations folder and installs it on
 * the application.
 */
#include "app/qt_translation.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace lorevane::app {

bool use_chinese_qt_texts(QCoreApplication& application) {
    // Parented to the application, so the translator lives exactly as long as it does.
    auto* texts = new QTranslator(&application);
    if (!texts->load(QStringLiteral("qtbase_zh_CN"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(texts)) {
        // On failure the translator is deleted here, so nothing is left installed or owned.
        delete texts;
        return false;
    }
    return true;
}

}  // namespace lorevane::app
