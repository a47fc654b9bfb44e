/*
 * Turns the download history into a paged Qt table. reload, set_filter_text and sort change the
 * query held in view_, and read_again re-reads from the start; fetchMore appends further pages as
 * the view scrolls. Each page comes from History::each_record_in, resuming after last_read_, and a
 * record of the current site is paired with the listed novel of the same id. all_read_ stops
 * fetching after a short page, a failed read, or when there is no history.
 */
#include "app/library_model.h"

#include <QDateTime>
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/qt_text.h"
#include "app/table_text.h"
#include "history/record_status.h"
#include "ui/window_layout.h"

namespace lorevane::app {
namespace {

// The time column, the progress column and any unknown column all sort by last_time.
history::RecordKey key_of(int column) {
    switch (column) {
        case LibraryModel::title_column:
            return history::RecordKey::title;
        case LibraryModel::author_column:
            return history::RecordKey::author;
        case LibraryModel::size_column:
            return history::RecordKey::bytes;
        case LibraryModel::state_column:
            return history::RecordKey::state;
        case LibraryModel::file_column:
            return history::RecordKey::path;
        default:
            return history::RecordKey::last_time;
    }
}

}  // namespace

QString progress_text(const history::ReadingPlace& place) {
    // A zero length gives 0%, and the clamp holds an offset past the end at 100%; e.g. offset 375
    // of length 1000 gives "37.5% " and the chapter title.
    const double percent = place.length > 0 ? 100.0 * static_cast<double>(place.offset) /
                                                  static_cast<double>(place.length)
                                            : 0.0;
    return QString::number(std::clamp(percent, 0.0, 100.0), 'f', 1) + QLatin1Char('%') +
           QLatin1Char(' ') + from_utf8(place.chapter_title);
}

void LibraryModel::reload(const history::History* history, const std::string& site,
                          const std::vector<site::Novel>& listed) {
    // The history is only borrowed; it must outlive the model or be replaced by a later reload.
    history_ = history;
    view_.site = site;
    view_.shown.clear();
    listed_.clear();
    for (const site::Novel& novel : listed) {
        view_.shown.push_back({novel.id, novel.author, novel.time, novel.size});
        // With duplicate ids in `listed`, the last one wins the match while every one is still
        // passed to the query.
        listed_.insert_or_assign(novel.id, novel);
    }
    // rows_.size() is taken before read_again clears it, so the table keeps its depth: e.g. 300
    // rows read before means two pages, 512 rows, read again.
    read_again(static_cast<int>(rows_.size()));
}

void LibraryModel::set_filter_text(const QString& text) {
    // The filter is kept in GBK, the encoding the records are matched in; an emptied filter shows
    // everything again.
    view_.filter = to_gbk(text.trimmed());
    read_again(0);
}

void LibraryModel::sort(int column, Qt::SortOrder order) {
    view_.key = key_of(column);
    view_.descending = order == Qt::DescendingOrder;
    read_again(0);
}

// Resetting rather than inserting lets the view drop its selection and scroll state along with the
// old rows.
void LibraryModel::read_again(int count) {
    beginResetModel();
    rows_.clear();
    last_read_.reset();
    // With no history, all_read_ makes next_page return nothing, so the table stays empty.
    all_read_ = history_ == nullptr;
    // Reads at least one page even when count is 0, and stops early when a page comes back empty.
    do {
        std::vector<Row> page = next_page();
        if (page.empty()) break;
        std::ranges::move(page, std::back_inserter(rows_));
    } while (static_cast<int>(rows_.size()) < count);
    endResetModel();
}

std::vector<LibraryModel::Row> LibraryModel::next_page() {
    std::vector<Row> page;
    if (all_read_) return page;
    // last_read_ is the cursor: empty starts the view from its first record, otherwise the query
    // resumes just after that position.
    const bool read = history_->each_record_in(
        view_, last_read_, rows_per_page,
        [&](const history::Record& record, const history::ViewPosition& at) {
            Row row{record, std::nullopt};
            if (record.site == view_.site) {
                const auto listed = listed_.find(record.id);
                if (listed != listed_.end()) row.listed = listed->second;
            }
            page.push_back(std::move(row));
            // Advanced for each record, so a failed read part-way still resumes after the last row
            // kept.
            last_read_ = at;
            return true;
        });
    // A history that cannot be read has said so itself; what was read stays.
    all_read_ = !read || page.size() < static_cast<std::size_t>(rows_per_page);
    return page;
}

bool LibraryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !all_read_;
}

void LibraryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    std::vector<Row> page = next_page();
    if (page.empty()) return;
    const int first = static_cast<int>(rows_.size());
    // Qt must be told the exact range: 256 rows added after 256 gives 256 to 511.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    std::ranges::move(page, std::back_inserter(rows_));
    endInsertRows();
}

std::optional<int> LibraryModel::row_of(const std::string& site, const std::string& id,
                                        int within) {
    // Scans the rows read, fetching a page only at their end and only while fewer than `within`
    // are read; e.g. within 512 with 256 read allows one more page.
    for (std::size_t row = 0;; ++row) {
        if (row == rows_.size()) {
            if (static_cast<int>(row) >= within || !canFetchMore({})) return std::nullopt;
            fetchMore({});
            // A fetch that added nothing ends the search, guarding against an endless loop.
            if (row == rows_.size()) return std::nullopt;
        }
        if (rows_[row].record.site == site && rows_[row].record.id == id)
            return static_cast<int>(row);
    }
}

int LibraryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LibraryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ui::library_columns().size());
}

bool LibraryModel::updated(int row) const {
    const Row& entry = rows_.at(static_cast<std::size_t>(row));
    // Only complete downloads of a currently listed novel can be updated; the listing's time and
    // size are compared with those recorded at download.
    return entry.record.state == history::State::complete && entry.listed &&
           history::listing_changed(entry.record.listing_time, entry.record.listing_size,
                                    entry.listed->time, entry.listed->size);
}

QVariant LibraryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    // Tooltips show the same text as the cell, except for the state column below.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const history::Record& record = row.record;
    switch (index.column()) {
        case title_column:
            return from_gbk(record.title);
        case author_column:
            // The list's, when it shows the novel now; else the one recorded with the download.
            return from_gbk(row.listed && !row.listed->author.empty() ? row.listed->author
                                                                      : record.author);
        case size_column:
            return data_size(record.bytes);
        case state_column: {
            const QString state = from_utf8(
                updated(index.row()) ? history::updated_label : history::state_label(record.state));
            // The tooltip adds the record's note on a second line when there is one.
            if (role == Qt::ToolTipRole && !record.note.empty())
                return state + QLatin1Char('\n') + from_gbk(record.note);
            return state;
        }
        case file_column:
            return from_gbk(record.path);
        case time_column:
            // Shown in the local time zone, e.g. "2024-03-05 14:07".
            return QDateTime::fromSecsSinceEpoch(record.last_time)
                .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        case progress_column:
            return record.place ? progress_text(*record.place) : QString();
        default:
            return {};
    }
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return column_title(ui::library_columns(), section, orientation, role);
}

}  // namespace lorevane::app
