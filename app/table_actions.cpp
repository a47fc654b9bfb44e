#include "app/table_actions.h"

#include <QAction>
#include <QKeySequence>
#include <QPushButton>

#include "app/qt_text.h"

namespace lorevane::app {

QHBoxLayout* table_actions(QWidget* owner, QTableView* table,
                           const std::vector<ui::ActionLayout>& layouts,
                           const std::map<std::string_view, std::function<void()>>& handlers) {
    auto* buttons = new QHBoxLayout;
    for (const ui::ActionLayout& layout : layouts) {
        auto* action = new QAction(from_utf8(layout.text), table);
        action->setObjectName(from_utf8(layout.name));
        if (!layout.shortcut.empty()) {
            action->setShortcut(QKeySequence(from_utf8(layout.shortcut)));
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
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
