#pragma once

#include <QCoreApplication>

namespace lorevane::app {

// Gives Qt's own texts in the program's language, Chinese, whatever the user's locale: the
// folder dialog, the edit boxes' context menus, the standard buttons. The translation lives as
// long as `application`. False, and nothing changed, when this machine has no Chinese
// translation of Qt; its dialogs then speak English.
bool use_chinese_qt_texts(QCoreApplication& application);

}  // namespace lorevane::app
