#include "app/message_box.h"

#include <QIcon>
#include <QPushButton>

#include "app/qt_text.h"
#include "ui/window_operations.h"

namespace lorevane::app {

std::unique_ptr<QMessageBox> make_message_box(const std::string& text, int style,
                                              const std::string& title) {
    const bool cancel = ui::has_cancel_button(style);
    auto box = std::make_unique<QMessageBox>(
        ui::has_information_icon(style) ? QMessageBox::Information : QMessageBox::NoIcon,
        from_gbk(title), from_gbk(text),
        cancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    if (cancel) {
        box->button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
        box->button(QMessageBox::Cancel)->setIcon(QIcon());
    }
    return box;
}

int message_box_answer(const QMessageBox& box, int style) {
    if (!ui::has_cancel_button(style)) return ui::answer_ok;
    return box.clickedButton() == box.button(QMessageBox::Ok) ? ui::answer_ok : ui::answer_cancel;
}

}  // namespace lorevane::app
