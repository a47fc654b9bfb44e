#pragma once

#include <QIcon>
#include <QTreeWidget>
#include <vector>

#include "ui/window_layout.h"

namespace lorevane::app {

// A list view in report style: rows of text cells under column titles, whole rows selected,
// several at a time with Ctrl and Shift (by mouse and keys). It reports a change of the focused row
// as one event, raised after the selection has followed it, so that a handler reading the selected
// row sees the new one. Enter while a row is selected and a double click on a row report the row as
// activated; a single click never does, whatever the style's habit.
class ReportListView : public QTreeWidget {
    Q_OBJECT

  public:
    ReportListView(const std::vector<ui::ColumnLayout>& columns, QWidget* parent);

    // Appends an empty row and returns its index.
    int insert_row();
    // Removes every row without raising current_row_changed: a list without rows has no row
    // to show.
    void delete_all_rows();
    // The focused row when it is selected, else the first selected row; -1 when none is
    // selected. With one row selected, as after a plain click or key, that row.
    int current_row() const;
    // Every selected row, in row order.
    std::vector<int> selected_rows() const;
    // Selects the row and makes it the focused row; -1 or a missing row clears both.
    void set_current_row(int row);
    // The cell's symbol (its decoration), tooltip and accessible description; kind none clears
    // all three. The cell's text stays. A missing row or column is left alone.
    void set_mark(int row, int column, ui::MarkKind kind, const QString& tooltip,
                  const QString& description);

  signals:
    void current_row_changed();
    void row_activated();

  protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    void raise_pending_change();

    const QIcon& mark_icon(ui::MarkKind kind);

    std::vector<Qt::Alignment> alignments_;
    // Drawn on first use, at the size of the list's icons.
    QIcon check_icon_;
    QIcon half_icon_;
    QIcon update_icon_;
    // Input events move the focused row before the selection; the change is raised once the
    // outermost input event is done.
    int input_depth_ = 0;
    bool change_pending_ = false;
    bool in_focus_in_ = false;
};

}  // namespace lorevane::app
