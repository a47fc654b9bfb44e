/*
 * Paints a progress cell in two passes: first the ordinary item background with its text removed,
 * so that selection and hover colours show as in the row's other cells, then a progress bar inset
 * over it that carries the cell's display text.
 */
#include "app/progress_delegate.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionProgressBar>

namespace lorevane::app {

ProgressDelegate::ProgressDelegate(int role, QObject* parent)
    : QStyledItemDelegate(parent), role_(role) {}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const QVariant value = index.data(role_);
    // A cell whose model gives no value in the role is painted as plain text.
    if (!value.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The selection's colour stays behind the bar, as in the row's other cells.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    // Without a widget in the option the application's style draws both passes.
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    QStyleOptionProgressBar bar;
    if (widget != nullptr) bar.initFrom(widget);
    // Two pixels on every side keep the bar inside the cell's borders.
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    bar.state = option.state | QStyle::State_Horizontal;
    bar.minimum = 0;
    bar.maximum = 100;
    // The value uses the bar's 0 to 100 range directly; a value that is not a number reads as 0.
    bar.progress = value.toInt();
    bar.text = index.data(Qt::DisplayRole).toString();
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

}  // namespace lorevane::app
