/*
 * Implements the desktop operations with Qt, turning the program's GBK strings into Qt's strings
 * and back. Each dialog runs modally, with a normal cursor held while it is open.
 */
#include "app/qt_desktop.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>
#include <memory>

#include "app/busy_cursor.h"
#include "app/message_box.h"
#include "app/qt_text.h"

namespace lorevane::app {

int QtDesktop::message_box(const std::string& text, int style, const std::string& title) {
    const std::unique_ptr<QMessageBox> box = make_message_box(text, style, title);
    const NormalCursor normal;
    box->exec();
    return message_box_answer(*box, style);
}

std::string QtDesktop::browse_for_folder(const std::string& title,
                                         const std::string& start_folder) {
    const NormalCursor normal;
    // An empty start folder opens the dialog at the user's home folder.
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, from_gbk(title), start_folder.empty() ? QDir::homePath() : from_gbk(start_folder),
        QFileDialog::ShowDirsOnly);
    return to_gbk(folder);
}

void QtDesktop::open_address(const std::string& address) {
    // Tolerant mode accepts loosely written addresses rather than refusing them.
    QDesktopServices::openUrl(QUrl(from_gbk(address), QUrl::TolerantMode));
}

}  // namespace lorevane::app
