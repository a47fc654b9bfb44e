#include "support/qt_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

namespace lorevane::testing {

void press_key(QWidget* target, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

namespace {

void send_button(QWidget* target, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QPoint row_centre(QTreeWidget* list, int row) {
    list->doItemsLayout();
    return list->visualItemRect(list->topLevelItem(row)).center();
}

void double_click_at(QTreeWidget* list, QPoint at) {
    for (const QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
          QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        send_button(list->viewport(), type, at);
    }
}

}  // namespace

void click_row(QTreeWidget* list, int row) {
    const QPoint centre = row_centre(list, row);
    send_button(list->viewport(), QEvent::MouseButtonPress, centre);
    send_button(list->viewport(), QEvent::MouseButtonRelease, centre);
}

void double_click_row(QTreeWidget* list, int row) {
    double_click_at(list, row_centre(list, row));
}

void double_click_below_rows(QTreeWidget* list) {
    list->doItemsLayout();
    const int count = list->topLevelItemCount();
    const int below =
        count == 0 ? 0 : list->visualItemRect(list->topLevelItem(count - 1)).bottom() + 4;
    double_click_at(list, QPoint(list->viewport()->width() / 2, below));
}

}  // namespace lorevane::testing
