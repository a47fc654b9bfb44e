#pragma once

#include <QAbstractTableModel>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "history/download_queue.h"

namespace lorevane::app {

// The download queue as its window's table: a row per item in the queue's order, with its
// state's label, how much of it arrived, how fast it arrives while it runs, and its size. A
// failed or damaged row carries its reason as tooltip and accessible description.
class QueueModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { title_column, state_column, progress_column, speed_column, size_column };
    // The progress column's share arrived, 0 to 100, for its bar; none when the size is not
    // known.
    static constexpr int percent_role = Qt::UserRole;
    using Clock = std::chrono::steady_clock;

    using QAbstractTableModel::QAbstractTableModel;

    void set_items(std::vector<history::QueueItem> items);
    // A runner's report of a running item's bytes at `when`: its row, and its speed from the
    // report before.
    void progress(const history::QueueItem& item, Clock::time_point when);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const history::QueueItem& item(int row) const { return items_.at(row); }
    std::optional<int> row_of(std::int64_t item) const;

  private:
    struct Sample {
        std::int64_t bytes = 0;
        Clock::time_point when;
        std::optional<double> speed;  // bytes a second
    };
    std::vector<history::QueueItem> items_;
    // Of the running items, by their number.
    std::map<std::int64_t, Sample> samples_;
};

}  // namespace lorevane::app
