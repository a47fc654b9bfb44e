#pragma once

#include <QStyledItemDelegate>

namespace lorevane::app {

// Paints a cell as a progress bar holding the cell's text, from the value 0 to 100 that the
// model gives in `role`; a cell without that value is painted as any other.
class ProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    ProgressDelegate(int role, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    int role_;
};

}  // namespace lorevane::app
