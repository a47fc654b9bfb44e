#pragma once

#include <Qt>

class QTreeWidget;
class QWidget;

// A user's keys and clicks on the real windows, delivered through the toolkit's test library as
// the window system would deliver them.
namespace lorevane::testing {

void press_key(QWidget* target, Qt::Key key);

// A left click in the middle of row `row` of the list, with the keys of `modifiers` held.
void click_row(QTreeWidget* list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A key pressed with the keys of `modifiers` held.
void press_key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers);

// A left double click in the middle of row `row`: the events a window system delivers for it,
// a click and then a second press reported as a double click.
void double_click_row(QTreeWidget* list, int row);

// A left double click in the list's empty space below its last row.
void double_click_below_rows(QTreeWidget* list);

}  // namespace lorevane::testing
