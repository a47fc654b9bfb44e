#include "support/qt_input.h"

#include <QTest>
#include <QTreeWidget>

namespace lorevane::testing {

void press_key(QWidget* target, Qt::Key key) {
    QTest::keyClick(target, key);
}

void press_key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(target, key, modifiers);
}

namespace {

QPoint row_centre(QTreeWidget* list, int row) {
    list->doItemsLayout();
    return list->visualItemRect(list->topLevelItem(row)).center();
}

// What a window system delivers for a double click: a whole click, then a second press that
// comes as a double click, and its release. The first press makes the row the pressed one, which
// the list asks of a double click.
void double_click_at(QTreeWidget* list, QPoint at) {
    QWidget* viewport = list->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

void click_row(QTreeWidget* list, int row, Qt::KeyboardModifiers modifiers) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, row_centre(list, row));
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
