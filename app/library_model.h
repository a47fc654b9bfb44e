#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "history/history.h"
#include "site/novel.h"

namespace lorevane::app {

// The download history as the library's table: a row per record, with the novel as the main
// window lists it when it is there (its author then, else the one recorded with the download).
// The rows are read from the history as the table shows them, a page at a time, ordered by any
// column and narrowed to those whose title or author holds the filter's text, both by the
// history's query (history::RecordView): newest first until the table is sorted otherwise.
class LibraryModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column {
        title_column,
        author_column,
        size_column,
        state_column,
        file_column,
        time_column,
        // Where the reader left the book: how far into it, and the chapter. Sorts as the time.
        progress_column
    };
    // The rows read at a time.
    static constexpr int rows_per_page = 256;

    using QAbstractTableModel::QAbstractTableModel;

    // Reads `history`'s records afresh (none when it is null), with those of `site` matched by
    // id to `listed`, the novels the main window shows now: as many rows as were read before, at
    // least a page.
    void reload(const history::History* history, const std::string& site,
                const std::vector<site::Novel>& listed);
    // Narrows the rows to those whose title or author holds `text` (trimmed; ASCII letters in
    // either case), read afresh.
    void set_filter_text(const QString& text);
    // The row of the novel's record, reading further pages until it is read, but no further
    // than `within` rows; none when it is not among them.
    std::optional<int> row_of(const std::string& site, const std::string& id, int within);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    const history::Record& record(int row) const { return rows_.at(row).record; }
    // The novel of the row as the main window lists it; none when it is not listed there.
    const std::optional<site::Novel>& listed(int row) const { return rows_.at(row).listed; }
    // A complete download whose novel is listed now with another time or size.
    bool updated(int row) const;

  private:
    struct Row {
        history::Record record;
        std::optional<site::Novel> listed;
    };
    // Reads the first `count` rows (rounded up to pages, at least one) afresh.
    void read_again(int count);
    // The rows after those read; none at the end.
    std::vector<Row> next_page();

    const history::History* history_ = nullptr;
    history::RecordView view_;
    std::map<std::string, site::Novel> listed_;  // the site's novels by id
    std::vector<Row> rows_;
    std::optional<history::ViewPosition> last_read_;
    bool all_read_ = true;
};

// What 进度 shows for a place: "37.5% 第七章 归来".
QString progress_text(const history::ReadingPlace& place);

}  // namespace lorevane::app
