#pragma once

#include <QHBoxLayout>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "ui/window_layout.h"

namespace lorevane::app {

// A table of `owner` named `name` over `model` whose rows are chosen whole, several at once, and
// never edited, each one line of text; the columns take `column_widths` (0: the default) and
// `stretched` takes the room left.
QTableView* row_table(QWidget* owner, std::string_view name, QAbstractItemModel* model,
                      std::span<const int> column_widths, int stretched);

// The actions of a window over a table: each of `layouts` becomes an action of the table (its
// context menu and its shortcut, in the table's part of the window) and a button of `owner`
// that triggers it, each running the handler `handlers` names for it. The buttons, in order,
// in a row that ends in a stretch.
QHBoxLayout* table_actions(QWidget* owner, QTableView* table,
                           const std::vector<ui::ActionLayout>& layouts,
                           const std::map<std::string_view, std::function<void()>>& handlers);

}  // namespace lorevane::app
