#include "app/library_window.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>
#include <utility>

#include "app/program_resources.h"
#include "app/program_window.h"
#include "app/qt_text.h"
#include "app/table_actions.h"
#include "download/verify_record.h"
#include "history/record_status.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

namespace lorevane::app {
namespace {

namespace names = ui::library_controls;

// Column widths at the window's first size; the file's column takes what is left.
constexpr int column_widths[] = {160, 100, 80, 70, 0, 120};

std::string file_address(const std::string& gbk_path) {
    return QUrl::fromLocalFile(from_gbk(gbk_path)).toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

LibraryWindow::LibraryWindow(LibrarySources sources) : sources_(std::move(sources)) {
    setWindowTitle(from_utf8(ui::library_title));
    setFont(program_font());
    setWindowIcon(program_icon());
    resize(780, 420);

    auto* filter_box = new QLineEdit(this);
    filter_box->setObjectName(from_utf8(names::filter));
    filter_box->setPlaceholderText(from_utf8(ui::library_filter_hint));
    filter_box->setClearButtonEnabled(true);
    connect(filter_box, &QLineEdit::textChanged, &model_, &LibraryModel::set_filter_text);

    table_ = row_table(this, names::table, &model_, column_widths, LibraryModel::file_column);
    // Shown newest first before the history is read; sorting reads it afresh in the new order.
    table_->horizontalHeader()->setSortIndicator(LibraryModel::time_column, Qt::DescendingOrder);
    table_->setSortingEnabled(true);
    // Enter on a row and a double click open its file.
    connect(table_, &QAbstractItemView::activated, this, &LibraryWindow::open_files);

    auto* buttons = table_actions(this, table_, ui::library_actions(),
                                  {
                                      {names::open, [this] { open_files(); }},
                                      {names::open_folder, [this] { open_folders(); }},
                                      {names::verify, [this] { verify(); }},
                                      {names::download_again, [this] { download_again(); }},
                                      {names::trash, [this] { move_to_trash(); }},
                                  });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filter_box);
    layout->addWidget(table_);
    layout->addLayout(buttons);
}

void LibraryWindow::reload() {
    std::vector<std::pair<std::string, std::string>> chosen;  // by site and id
    for (const int row : selected_model_rows())
        chosen.emplace_back(model_.record(row).site, model_.record(row).id);
    // Rows move only for records written since: they come first, newest first, so the chosen
    // rows are looked for a page beyond the rows read before.
    const int within = model_.rowCount() + LibraryModel::rows_per_page;
    model_.reload(sources_.history, sources_.site_base_url,
                  sources_.listed ? sources_.listed() : std::vector<site::Novel>{});
    if (chosen.empty()) return;
    QItemSelection selection;
    for (const auto& [site, id] : chosen) {
        if (const std::optional<int> row = model_.row_of(site, id, within)) {
            const QModelIndex shown = model_.index(*row, 0);
            selection.select(shown, shown);
        }
    }
    table_->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<int> LibraryWindow::selected_model_rows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::ranges::sort(rows);
    return rows;
}

void LibraryWindow::say(const std::string& utf8) {
    if (sources_.ui != nullptr)
        sources_.ui->message_box(text::to_gbk(utf8), ui::style_information,
                                 text::gbk(ui::library_title));
}

void LibraryWindow::open_files() {
    if (sources_.ui == nullptr) return;
    std::string missing;
    for (const int row : selected_model_rows()) {
        const history::Record& record = model_.record(row);
        if (QFileInfo(from_gbk(record.path)).isFile()) {
            sources_.ui->open_address(file_address(record.path));
        } else {
            missing += '\n';
            missing += text::to_utf8(record.path);
        }
    }
    if (!missing.empty()) say("文件不在：" + missing);
}

void LibraryWindow::open_folders() {
    if (sources_.ui == nullptr) return;
    std::vector<QString> folders;
    for (const int row : selected_model_rows()) {
        const QString folder = QFileInfo(from_gbk(model_.record(row).path)).absolutePath();
        if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(folder);
    }
    for (const QString& folder : folders) sources_.ui->open_address(file_address(to_gbk(folder)));
}

void LibraryWindow::verify() {
    const std::vector<int> rows = selected_model_rows();
    if (rows.empty() || sources_.history == nullptr) return;
    std::string report;
    for (const int row : rows) {
        const history::Record& record = model_.record(row);
        std::string line = text::to_utf8(record.title) + "：";
        const std::optional<download::RecordVerification> result = download::verify_record(
            *sources_.history, record, static_cast<std::int64_t>(std::time(nullptr)));
        if (!result) {
            line += std::string(history::state_label(record.state)) + "，不校验";
        } else {
            line += download::finding_label(result->verification.finding);
            if (result->verification.encrypted)
                line += "，" + std::string(history::encrypted_note);
            else if (!result->moved_to.empty())
                line += "，已移到 " + text::to_utf8(result->moved_to);
            else if (!result->move_error.empty())
                line += "，无法移开（" + result->move_error + "）";
        }
        report += (report.empty() ? "" : "\n") + line;
    }
    reload();
    say(report);
}

void LibraryWindow::download_again() {
    if (sources_.queue == nullptr || !sources_.queue->queue_novels) return;
    std::vector<site::Novel> novels;
    for (const int row : selected_model_rows()) {
        const history::Record& record = model_.record(row);
        if (record.site != sources_.site_base_url) continue;
        if (const std::optional<site::Novel>& listed = model_.listed(row)) {
            novels.push_back(*listed);
            continue;
        }
        // Not listed now: the novel as the history knows it.
        site::Novel novel;
        novel.id = record.id;
        novel.title = record.title;
        novel.time = record.listing_time;
        novel.size = record.listing_size;
        novel.author = record.author;
        novels.push_back(std::move(novel));
    }
    if (!novels.empty()) sources_.queue->queue_novels(novels);
}

void LibraryWindow::move_to_trash() {
    std::vector<int> rows;
    for (const int row : selected_model_rows()) {
        if (model_.record(row).state != history::State::deleted) rows.push_back(row);
    }
    if (rows.empty() || sources_.ui == nullptr) return;
    const std::string question = "把选中的 " + std::to_string(rows.size()) + " 个文件移到回收站？";
    if (sources_.ui->message_box(text::to_gbk(question), ui::style_ok_cancel,
                                 text::gbk(ui::library_title)) != ui::answer_ok)
        return;
    std::string failed;
    for (const int row : rows) {
        history::Record record = model_.record(row);
        if (!QFile::moveToTrash(from_gbk(record.path))) {
            failed += '\n';
            failed += text::to_utf8(record.path);
            continue;
        }
        record.state = history::State::deleted;
        if (sources_.history != nullptr) sources_.history->download_ended(record);
    }
    reload();
    if (!failed.empty()) say("无法移到回收站：" + failed);
}

void show_library(std::unique_ptr<LibraryWindow>& window, const LibrarySources& sources) {
    if (!window) window = std::make_unique<LibraryWindow>(sources);
    window->reload();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace lorevane::app
