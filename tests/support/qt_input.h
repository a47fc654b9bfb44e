#pragma once

#include <Qt>

class QTreeWidget;
class QWidget;

// A user's keys and clicks on the real windows, delivered as the toolkit's own events.
namespace lorevane::testing {

void press_key(QWidget* target, Qt::Key key);

// A left click in the middle of row `row` of the list.
void click_row(QTreeWidget* list, int row);

}  // namespace lorevane::testing
