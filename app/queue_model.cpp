/*
 * Holds the download queue's items as a flat table model and works out, for each running item, how
 * fast it arrives from one progress report to the next. set_items replaces every row through a
 * model reset and keeps speed samples only for items that are still running. progress updates one
 * row in place and signals only that row's cells. data builds each cell from the item, and also
 * offers the percent under percent_role so that the progress delegate can draw a bar.
 */
#include "app/queue_model.h"

#include <optional>
#include <utility>

#include "app/qt_text.h"
#include "app/table_text.h"
#include "text/amount_text.h"
#include "ui/window_layout.h"

namespace lorevane::app {
namespace {

using history::QueueState;

// The share of the item that arrived, 0 to 100; none while its size is not known.
std::optional<int> percent_arrived(const history::QueueItem& item) {
    // A complete item reads 100 even when its size is unknown or its byte count differs from that
    // size.
    if (item.state == QueueState::complete) return 100;
    return text::percent_of(item.bytes, item.full_size);
}

}  // namespace

void QueueModel::set_items(std::vector<history::QueueItem> items) {
    beginResetModel();
    items_ = std::move(items);
    // Only the samples of items still running in the new list carry over. A paused or finished
    // item loses its sample, so when it runs again its first report sets a new baseline instead of
    // a speed measured from a stale time.
    std::map<std::int64_t, Sample> running;
    for (const history::QueueItem& item : items_) {
        const auto sample = samples_.find(item.item);
        if (item.state == QueueState::running && sample != samples_.end()) running.insert(*sample);
    }
    samples_ = std::move(running);
    endResetModel();
}

void QueueModel::progress(const history::QueueItem& item, Clock::time_point when) {
    const std::optional<int> row = row_of(item.item);
    if (!row) return;
    // operator[] makes a zeroed sample for an item seen for the first time; its default time point
    // marks that no speed can be worked out yet.
    Sample& sample = samples_[item.item];
    // A speed needs an earlier report, time moving forward and bytes not going back. For example,
    // 10000 bytes and then 60000 bytes two seconds later give 25000 bytes a second. When any
    // condition fails, the old speed stays and only the baseline moves.
    if (sample.when != Clock::time_point{} && when > sample.when && item.bytes >= sample.bytes) {
        const std::chrono::duration<double> elapsed = when - sample.when;
        sample.speed = static_cast<double>(item.bytes - sample.bytes) / elapsed.count();
    }
    sample.bytes = item.bytes;
    sample.when = when;
    // The row takes the reported item whole, so its state and full size change along with its
    // bytes.
    items_[static_cast<std::size_t>(*row)] = item;
    emit dataChanged(index(*row, 0), index(*row, columnCount() - 1));
}

std::optional<int> QueueModel::row_of(std::int64_t item) const {
    for (std::size_t row = 0; row < items_.size(); ++row)
        if (items_[row].item == item) return static_cast<int>(row);
    return std::nullopt;
}

int QueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int QueueModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ui::queue_columns().size());
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const history::QueueItem& item = items_[static_cast<std::size_t>(index.row())];
    if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
        const bool has_reason =
            item.state == QueueState::failed || item.state == QueueState::damaged;
        return has_reason ? from_gbk(item.reason) : QVariant();
    }
    const std::optional<int> percent = percent_arrived(item);
    // The bar's number is offered only on the progress column, and only when the share is known.
    if (role == percent_role && index.column() == progress_column && percent) return *percent;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case title_column:
            return from_gbk(item.novel.title);
        case state_column:
            return from_utf8(history::queue_state_label(item.state));
        case progress_column:
            return percent ? QString::number(*percent) + u'%' : QString();
        case speed_column: {
            // Speed is shown only while the item runs and after at least two reports; it is cut to
            // whole bytes a second before formatting.
            const auto sample = samples_.find(item.item);
            if (item.state != QueueState::running || sample == samples_.end() ||
                !sample->second.speed)
                return QString();
            return data_size(static_cast<std::int64_t>(*sample->second.speed)) +
                   QStringLiteral("/s");
        }
        case size_column:
            // A known full size wins over the size text that came with the novel's listing.
            if (item.full_size) return data_size(*item.full_size);
            return from_gbk(item.novel.listing_size);
        default:
            return {};
    }
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return column_title(ui::queue_columns(), section, orientation, role);
}

}  // namespace lorevane::app
