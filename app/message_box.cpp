#include "app/message_box.h"

#include <QGridLayout>
#include <QIcon>
#include <QPushButton>
#include <QSpacerItem>

#include "app/qt_text.h"
#include "ui/window_operations.h"

namespace lorevane::app {
namespace {

// A box sized to a short text such as "下载完成!" would be narrower than its title bar needs:
// the window manager's buttons leave no room for the title, which shows cut to an ellipsis.
constexpr int least_width = 200;

}  // namespace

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
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(new QSpacerItem(least_width, 0), grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

int message_box_answer(const QMessageBox& box, int style) {
    if (!ui::has_cancel_button(style)) return ui::answer_ok;
    return box.clickedButton() == box.button(QMessageBox::Ok) ? ui::answer_ok : ui::answer_cancel;
}

}  // namespace lorevane::app
