#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <optional>
#include <string>
#include <vector>

#include "history/history.h"
#include "site/novel.h"

namespace lorevane::app {

// The download history as the library's table: a row per record, newest first, with the novel
// as the main window lists it when it is there (its author then, else the one recorded with the
// download). Every cell gives its text for display and, under sort_role, the value it sorts
// by: sizes and times by number, the rest by their text.
class LibraryModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column {
        title_column,
        author_column,
        size_column,
        state_column,
        file_column,
        time_column
    };
    static constexpr int sort_role = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    // The records, with those of `site` matched by id to `listed`, the novels the main window
    // shows now.
    void set_records(std::vector<history::Record> records, const std::string& site,
                     const std::vector<site::Novel>& listed);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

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
    std::vector<Row> rows_;
};

// The library's table as the user orders and filters it: by any column, and to the rows whose
// title or author holds the filter's text (any letter case).
class LibraryFilter : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    explicit LibraryFilter(QObject* parent = nullptr);

    void set_filter_text(const QString& text);

  protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

  private:
    QString filter_text_;
};

}  // namespace lorevane::app
