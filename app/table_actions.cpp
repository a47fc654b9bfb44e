/*
 * Builds a window's table of rows and its actions. row_table makes a read-only view whose rows are
 * selected whole. table_actions turns each action layout into a QAction held by that table and a
 * button that triggers it, so a click, the shortcut and the context menu all run one handler.
 */
#include "app/table_actions.h"

#include <QAction>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>

#include "app/qt_text.h"

namespace lorevane::app {

QTableView* row_table(QWidget* owner, std::string_view name, QAbstractItemModel* model,
                      std::span<const int> column_widths, int stretched) {
    auto* table = new QTableView(owner);
    table->setObjectName(from_utf8(name));
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Rows of one line of text, as in the main window's list.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    for (std::size_t column = 0; column < column_widths.size(); ++column) {
        // A width of 0 or less leaves that column at the view's default width.
        if (column_widths[column] > 0)
            table->setColumnWidth(static_cast<int>(column), column_widths[column]);
    }
    table->horizontalHeader()->setSectionResizeMode(stretched, QHeaderView::Stretch);
    return table;
}

QHBoxLayout* table_actions(QWidget* owner, QTableView* table,
                           const std::vector<ui::ActionLayout>& layouts,
                           const std::map<std::string_view, std::function<void()>>& handlers) {
    auto* buttons = new QHBoxLayout;
    for (const ui::ActionLayout& layout : layouts) {
        auto* action = new QAction(from_utf8(layout.text), table);
        action->setObjectName(from_utf8(layout.name));
        if (!layout.shortcut.empty()) {
            action->setShortcut(QKeySequence(from_utf8(layout.shortcut)));
            // The shortcut fires only while the focus is in the table or one of its children, so
            // two tables can use the same keys.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        // at throws std::out_of_range when handlers lacks a layout's name, so every layout needs a
        // handler.
        QObject::connect(action, &QAction::triggered, owner, handlers.at(layout.name));
        table->addAction(action);
        auto* button = new QPushButton(from_utf8(layout.text), owner);
        button->setObjectName(from_utf8(layout.name));
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 24);
        QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    return buttons;
}

}  // namespace lorevane::app
