#include "app/report_list_view.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

namespace lorevane::app {
namespace {

// The marks are drawn rather than taken from the style or the icon theme: a check mark and a
// half-filled circle look the same on every desktop, and neither needs a file.
QPixmap draw_mark(ui::MarkKind kind, int size, qreal pixel_ratio, const QColor& colour) {
    QPixmap pixmap(QSize(size, size) * pixel_ratio);
    pixmap.setDevicePixelRatio(pixel_ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = size / 16.0;
    if (kind == ui::MarkKind::check) {
        painter.setPen(QPen(colour, 2.2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(3 * unit, 8.5 * unit);
        tick.lineTo(6.5 * unit, 12 * unit);
        tick.lineTo(13 * unit, 4 * unit);
        painter.drawPath(tick);
    } else if (kind == ui::MarkKind::update) {
        painter.setPen(QPen(colour, 2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath arrow;
        arrow.moveTo(8 * unit, 13.5 * unit);
        arrow.lineTo(8 * unit, 3 * unit);
        arrow.moveTo(3.5 * unit, 7.5 * unit);
        arrow.lineTo(8 * unit, 3 * unit);
        arrow.lineTo(12.5 * unit, 7.5 * unit);
        painter.drawPath(arrow);
    } else {
        const QRectF circle(2.5 * unit, 2.5 * unit, 11 * unit, 11 * unit);
        painter.setPen(QPen(colour, 1.5 * unit));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPie(circle, 90 * 16, 180 * 16);
    }
    painter.end();
    return pixmap;
}

// Rows keep the height of their text. The style makes a cell with a symbol two pixels taller than
// one without, and the list's rows all take the height of the first: rows would grow and shrink
// with the first row's mark. The symbol fits in the text's height all the same.
class TextHeightDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem text_only = option;
        initStyleOption(&text_only, index);
        text_only.features &= ~QStyleOptionViewItem::HasDecoration;
        text_only.icon = QIcon();
        const QWidget* widget = option.widget;
        const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &text_only, QSize(), widget);
    }
};

}  // namespace

ReportListView::ReportListView(const std::vector<ui::ColumnLayout>& columns, QWidget* parent)
    : QTreeWidget(parent) {
    setColumnCount(static_cast<int>(columns.size()));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setItemDelegate(new TextHeightDelegate(this));
    // The double click's first click has made its row the selected one already.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) emit row_activated();
    });

    QTreeWidgetItem* titles = headerItem();
    for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
        const auto& layout = columns[static_cast<size_t>(column)];
        const Qt::Alignment alignment = layout.alignment == ui::Alignment::centre
                                            ? Qt::AlignCenter
                                            : Qt::AlignLeft | Qt::AlignVCenter;
        alignments_.push_back(alignment);
        titles->setText(column, QString::fromUtf8(layout.title.data(),
                                                  static_cast<qsizetype>(layout.title.size())));
        titles->setTextAlignment(column, alignment);
        if (layout.width == 0) {
            setColumnHidden(column, true);
        } else {
            setColumnWidth(column, layout.width);
        }
    }
}

int ReportListView::insert_row() {
    auto* item = new QTreeWidgetItem;
    for (int column = 0; column < static_cast<int>(alignments_.size()); ++column) {
        item->setTextAlignment(column, alignments_[static_cast<size_t>(column)]);
    }
    addTopLevelItem(item);
    return topLevelItemCount() - 1;
}

void ReportListView::delete_all_rows() {
    // Clearing moves the focused row to none, which is no row to report.
    clear();
    change_pending_ = false;
}

int ReportListView::current_row() const {
    const QModelIndex focused = currentIndex();
    if (focused.isValid() && selectionModel()->isRowSelected(focused.row(), focused.parent()))
        return focused.row();
    const std::vector<int> rows = selected_rows();
    return rows.empty() ? -1 : rows.front();
}

std::vector<int> ReportListView::selected_rows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::ranges::sort(rows);
    return rows;
}

void ReportListView::set_current_row(int row) {
    if (row < 0 || row >= topLevelItemCount()) {
        selectionModel()->clear();
        return;
    }
    selectionModel()->setCurrentIndex(
        model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ReportListView::set_mark(int row, int column, ui::MarkKind kind, const QString& tooltip,
                              const QString& description) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr || column < 0 || column >= columnCount()) return;
    if (kind == ui::MarkKind::none) {
        // Nothing to take away from a cell that never had a mark: a page's rows mostly have none.
        if (item->data(column, Qt::DecorationRole).isNull()) return;
        item->setIcon(column, QIcon());
        item->setToolTip(column, QString());
        item->setData(column, Qt::AccessibleDescriptionRole, QVariant());
        return;
    }
    item->setIcon(column, mark_icon(kind));
    item->setToolTip(column, tooltip);
    item->setData(column, Qt::AccessibleDescriptionRole, description);
}

const QIcon& ReportListView::mark_icon(ui::MarkKind kind) {
    QIcon& icon = kind == ui::MarkKind::check    ? check_icon_
                  : kind == ui::MarkKind::update ? update_icon_
                                                 : half_icon_;
    if (icon.isNull()) {
        const int size = iconSize().isValid() ? iconSize().height()
                                              : style()->pixelMetric(QStyle::PM_SmallIconSize);
        const QColor colour = kind == ui::MarkKind::check    ? QColor(0x2e, 0x7d, 0x32)
                              : kind == ui::MarkKind::update ? QColor(0x15, 0x65, 0xc0)
                                                             : QColor(0xb2, 0x6a, 0x00);
        icon.addPixmap(draw_mark(kind, size, devicePixelRatioF(), colour), QIcon::Normal);
        // On the selected row's highlight the mark takes the colour of the row's text.
        icon.addPixmap(draw_mark(kind, size, devicePixelRatioF(),
                                 palette().color(QPalette::Active, QPalette::HighlightedText)),
                       QIcon::Selected);
    }
    return icon;
}

bool ReportListView::event(QEvent* event) {
    if (!event->isInputEvent()) return QTreeWidget::event(event);
    ++input_depth_;
    const bool handled = QTreeWidget::event(event);
    --input_depth_;
    raise_pending_change();
    return handled;
}

bool ReportListView::viewportEvent(QEvent* event) {
    if (!event->isInputEvent()) return QTreeWidget::viewportEvent(event);
    ++input_depth_;
    const bool handled = QTreeWidget::viewportEvent(event);
    --input_depth_;
    raise_pending_change();
    return handled;
}

// Getting the focus would make the first row current without selecting it; the focused row
// changes only by a click, a key or the program.
void ReportListView::focusInEvent(QFocusEvent* event) {
    in_focus_in_ = true;
    QTreeWidget::focusInEvent(event);
    in_focus_in_ = false;
}

void ReportListView::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Enter belongs to the window.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       !event->modifiers().testFlag(Qt::ControlModifier);
    if (!enter) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    if (current_row() >= 0) emit row_activated();
    event->accept();
}

QModelIndex ReportListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (in_focus_in_) return {};
    return QTreeWidget::moveCursor(action, modifiers);
}

void ReportListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeWidget::currentChanged(current, previous);
    if (!current.isValid()) return;
    if (input_depth_ > 0) {
        change_pending_ = true;
        return;
    }
    emit current_row_changed();
}

void ReportListView::raise_pending_change() {
    if (input_depth_ > 0 || !change_pending_) return;
    change_pending_ = false;
    if (currentIndex().isValid()) emit current_row_changed();
}

}  // namespace lorevane::app
