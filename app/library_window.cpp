/*
 * Implements the library window: a filter box, a sortable table over LibraryModel and action
 * buttons that read, open, verify, requeue, trash or export the selected records. Actions act on
 * the selected rows in table order and report through message boxes in the window's source UI.
 * Export runs on one worker thread at a time: export_books fills an ExportJob, the worker posts
 * each book's line back to the window thread, and export_ended joins the thread and shows the
 * report; stop_export ends it early.
 */
#include "app/library_window.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "app/program_resources.h"
#include "app/program_window.h"
#include "app/qt_text.h"
#include "app/table_actions.h"
#include "books/book.h"
#include "books/epub_export.h"
#include "books/text_export.h"
#include "download/verify_record.h"
#include "history/record_status.h"
#include "settings/user_folders.h"
#include "site/reader.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

namespace lorevane::app {
namespace {

namespace names = ui::library_controls;

// The folder the last export went to, kept in the history's settings (UTF-8).
constexpr std::string_view export_folder_setting = "library_export_folder";

// Column widths at the window's first size; the file's column takes what is left.
constexpr int column_widths[] = {160, 100, 80, 70, 0, 120, 160};

// Turns a GBK path into an encoded file URL for the UI to open.
std::string file_address(const std::string& gbk_path) {
    return QUrl::fromLocalFile(from_gbk(gbk_path)).toString(QUrl::FullyEncoded).toStdString();
}

// A book to export, as its record named it (UTF-8).
struct ExportItem {
    std::string title;
    std::string author;
    std::string id;
    std::string path;
    std::string sha256;
    // The novel's id on the site as the reader takes it (GBK); empty for a record of another
    // site, whose cover is not asked of this one.
    std::string site_id;
};

// The line the report gives the book: the file written, or why there is none.
// `reader`, when given, fetches the site's cover for a book whose archive has none.
std::string export_one(const ExportItem& item, books::ExportFormat format,
                       const std::string& folder, const std::string& site_base_url,
                       const std::string& cache_folder, const site::Reader* reader,
                       const std::atomic<bool>& stop) {
    // Every failure line starts with this prefix and closes the parenthesis it opens.
    const std::string failed = item.title + "：无法导出（";
    books::BookOptions options;
    options.sha256 = item.sha256;
    options.cache_folder = cache_folder;
    // The recorded sha256 and the cache folder go to open_book; when it yields no book, its
    // explanation ends the line.
    books::OpenedBook opened = books::open_book(item.path, options);
    if (!opened.book) return failed + opened.why + "）";
    const std::string target = folder + "/" + books::export_file_name(item.path, format);
    std::error_code error;
    // A file there may be one the user keeps: it is never replaced.
    if (std::filesystem::exists(target, error)) return failed + target + " 已存在）";
    std::string why;
    bool written = false;
    if (format == books::ExportFormat::epub) {
        books::EpubOptions epub;
        // A record without a title is named after its file's stem, e.g. "story" for
        // ".../story.zip".
        epub.title =
            item.title.empty() ? std::filesystem::path(item.path).stem().string() : item.title;
        epub.author = item.author;
        epub.identifier = books::novel_identifier(site_base_url, item.id);
        epub.modified = std::time(nullptr);
        // Returning false once stop is set lets the EPUB writer end a long book early.
        epub.progress = [&stop](std::size_t, std::size_t) { return !stop; };
        // The site's cover is fetched on this worker thread, and only when the archive has none, a
        // reader exists and the record belongs to this site.
        if (!opened.book->cover && reader != nullptr && !item.site_id.empty()) {
            const text::Bytes picture = reader->novel_cover(item.site_id);
            epub.site_cover.assign(picture.begin(), picture.end());
        }
        written = books::write_epub(*opened.book, epub, target, why);
    } else {
        // The text export uses default options.
        written = books::write_text_export(*opened.book, {}, target, why);
    }
    if (!written) return failed + why + "）";
    return item.title + "：已写入 " + target;
}

}  // namespace

// What the worker reads, set before it starts, and `stop`, which the window sets; the rest
// belongs to the window's thread.
struct LibraryWindow::ExportJob {
    books::ExportFormat format = books::ExportFormat::epub;
    std::string folder;
    std::string site_base_url;
    std::string cache_folder;
    std::vector<ExportItem> items;
    // The only field written by the window while the worker runs; atomic for that reason.
    std::atomic<bool> stop{false};
    // The worker's own: it takes the window session's limits and log, and ends its transfers
    // once `stop` is set.
    std::unique_ptr<net::Session> session;
    // Set when the window is destroyed: what is still posted then is dropped.
    bool window_gone = false;
    // Counts the lines told so far and drives the progress bar.
    int done = 0;
    std::string report;
};

LibraryWindow::LibraryWindow(LibrarySources sources) : sources_(std::move(sources)) {
    setWindowTitle(from_utf8(ui::library_title));
    setFont(program_font());
    setWindowIcon(program_icon());
    resize(780, 420);

    auto* filter_box = new QLineEdit(this);
    filter_box->setObjectName(from_utf8(names::filter));
    filter_box->setPlaceholderText(from_utf8(ui::library_filter_hint));
    filter_box->setClearButtonEnabled(true);
    // Each keystroke re-reads the history with the new filter.
    connect(filter_box, &QLineEdit::textChanged, &model_, &LibraryModel::set_filter_text);

    table_ = row_table(this, names::table, &model_, column_widths, LibraryModel::file_column);
    // Shown newest first before the history is read; sorting reads it afresh in the new order.
    table_->horizontalHeader()->setSortIndicator(LibraryModel::time_column, Qt::DescendingOrder);
    // Enabling sorting makes Qt sort at once by the indicator, setting the model's order before
    // any history is loaded.
    table_->setSortingEnabled(true);
    // Enter on a row and a double click read a complete download, and open any other file.
    connect(table_, &QAbstractItemView::activated, this, [this] {
        for (const int row : selected_model_rows()) {
            if (model_.record(row).state != history::State::complete) {
                open_files();
                return;
            }
        }
        read();
    });

    auto* buttons =
        table_actions(this, table_, ui::library_actions(),
                      {
                          {names::read, [this] { read(); }},
                          {names::open, [this] { open_files(); }},
                          {names::open_folder, [this] { open_folders(); }},
                          {names::verify, [this] { verify(); }},
                          {names::download_again, [this] { download_again(); }},
                          {names::trash, [this] { move_to_trash(); }},
                          {names::export_epub, [this] { export_books(books::ExportFormat::epub); }},
                          {names::export_txt, [this] { export_books(books::ExportFormat::txt); }},
                      });

    // Hidden until an export starts; stop_export and export_ended hide it again.
    export_progress_ = new QProgressBar(this);
    export_progress_->setObjectName(from_utf8(names::export_progress));
    export_progress_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filter_box);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    layout->addWidget(export_progress_);
}

LibraryWindow::~LibraryWindow() {
    // Joins any running export so the worker never outlives the window it posts to.
    stop_export();
}

// Sets stop and window_gone before joining, so the worker ends after its current book and any
// calls it has already posted do nothing.
void LibraryWindow::stop_export() {
    if (export_job_) {
        export_job_->stop = true;
        export_job_->window_gone = true;
    }
    if (export_thread_.joinable()) export_thread_.join();
    export_job_.reset();
    export_progress_->hide();
}

// The selection is remembered by site and id, not by row, since rows may move when records are
// read again.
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
        // A chosen record not found within that depth simply stays unselected.
        if (const std::optional<int> row = model_.row_of(site, id, within)) {
            const QModelIndex shown = model_.index(*row, 0);
            selection.select(shown, shown);
        }
    }
    table_->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Sorted ascending so reports and actions follow the table's order, not the order of clicking.
std::vector<int> LibraryWindow::selected_model_rows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::ranges::sort(rows);
    return rows;
}

// Shows nothing when the window has no UI to show it with.
void LibraryWindow::say(const std::string& utf8) {
    if (sources_.ui != nullptr)
        sources_.ui->message_box(text::to_gbk(utf8), ui::style_information,
                                 text::gbk(ui::library_title));
}

// Opens each existing file through its file URL and lists the paths that are missing in one
// message.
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

void LibraryWindow::read() {
    if (!sources_.read) return;
    std::string report;
    for (const int row : selected_model_rows()) {
        const history::Record& record = model_.record(row);
        // Only complete downloads whose file exists are read; every other row adds a line to the
        // report.
        if (record.state == history::State::complete && QFileInfo(from_gbk(record.path)).isFile()) {
            sources_.read(record);
            continue;
        }
        if (!report.empty()) report += '\n';
        report += text::to_utf8(record.title);
        report += "：";
        if (record.state == history::State::complete) {
            report += "文件不在";
        } else {
            report += history::state_label(record.state);
            report += "，不能阅读";
        }
    }
    if (!report.empty()) say(report);
}

// Each folder is opened once, even when several selected files share it.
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
        // Checked against the current time; no result means the record's state is not one that is
        // verified.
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
    // Read afresh before the report so the table shows the records as verification left them,
    // moves included.
    reload();
    say(report);
}

void LibraryWindow::download_again() {
    if (sources_.queue == nullptr || !sources_.queue->queue_novels) return;
    std::vector<site::Novel> novels;
    for (const int row : selected_model_rows()) {
        const history::Record& record = model_.record(row);
        // Records of another site are skipped, since the queue downloads from the current one.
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
        // Files already deleted are left out of both the question and the count.
        if (model_.record(row).state != history::State::deleted) rows.push_back(row);
    }
    if (rows.empty() || sources_.ui == nullptr) return;
    const std::string question = "把选中的 " + std::to_string(rows.size()) + " 个文件移到回收站？";
    if (sources_.ui->message_box(text::to_gbk(question), ui::style_ok_cancel,
                                 text::gbk(ui::library_title)) != ui::answer_ok)
        return;
    std::string failed;
    for (const int row : rows) {
        // A copy: only the copy's state changes, and the history is told of it; the table row
        // changes on reload.
        history::Record record = model_.record(row);
        // A failed move leaves the record untouched and lists the path in the message.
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

void LibraryWindow::export_books(books::ExportFormat format) {
    const std::vector<int> rows = selected_model_rows();
    if (rows.empty() || sources_.ui == nullptr) return;
    // One export at a time; a second request is refused, not queued.
    if (exporting()) {
        say("正在导出，导出完后再试。");
        return;
    }
    if (export_folder_.empty()) {
        // Asked at the first export of a run, on the folder chosen last, so that the user sees
        // where the books go and can change it; later exports of the run go there unasked.
        std::optional<std::string> kept;
        if (sources_.history != nullptr) kept = sources_.history->setting(export_folder_setting);
        const std::string start = kept.value_or(settings::default_download_folder());
        export_folder_ = text::to_utf8(
            sources_.ui->browse_for_folder(text::gbk("选择导出位置"), text::to_gbk(start)));
        // A cancelled dialog leaves export_folder_ empty, so nothing is exported and the next
        // export asks again.
        if (export_folder_.empty()) return;
        if (sources_.history != nullptr)
            sources_.history->set_setting(export_folder_setting, export_folder_);
    }
    auto job = std::make_shared<ExportJob>();
    job->format = format;
    job->folder = export_folder_;
    job->site_base_url = sources_.site_base_url;
    job->cache_folder = settings::books_cache_folder();
    for (const int row : rows) {
        const history::Record& record = model_.record(row);
        ExportItem item;
        item.title = text::to_utf8(record.title);
        // Rows that are not complete get their line in the report now, ahead of the worker's
        // lines.
        if (record.state != history::State::complete) {
            job->report += (job->report.empty() ? "" : "\n") + item.title + "：" +
                           std::string(history::state_label(record.state)) + "，不导出";
            continue;
        }
        item.author = text::to_utf8(record.author);
        // When the record has no author, the currently listed novel's author is used if there is
        // one.
        if (item.author.empty()) {
            if (const std::optional<site::Novel>& listed = model_.listed(row))
                item.author = text::to_utf8(listed->author);
        }
        item.id = text::to_utf8(record.id);
        item.path = text::to_utf8(record.path);
        item.sha256 = record.sha256;
        // Only records of this site get a site id, so covers are never asked of the wrong site.
        if (record.site == sources_.site_base_url) item.site_id = record.id;
        job->items.push_back(std::move(item));
    }
    // Nothing to export: the report of skipped rows is shown at once.
    if (job->items.empty()) {
        say(job->report);
        return;
    }
    // Only an EPUB export needs a session, for covers; its predicate ends the worker's transfers
    // once stop is set.
    if (sources_.session != nullptr && format == books::ExportFormat::epub) {
        job->session = std::make_unique<net::Session>(
            *sources_.session, [stop = &job->stop] { return !stop->load(); });
    }
    // One step per book, e.g. three books give a range of 0 to 3.
    export_progress_->setRange(0, static_cast<int>(job->items.size()));
    export_progress_->setValue(0);
    export_progress_->show();
    export_job_ = job;
    // The posted calls hold the job, so that one that runs after the window is gone finds
    // `window_gone` and does not touch the window.
    export_thread_ = std::thread([this, job, ui = sources_.ui] {
        std::optional<site::Reader> reader;
        // No session means no reader, and export_one then fetches no cover.
        if (job->session) reader.emplace(*job->session, job->site_base_url);
        for (const ExportItem& item : job->items) {
            // Stop is checked between books; a book in progress ends through its own progress
            // callback.
            if (job->stop) break;
            std::string line =
                export_one(item, job->format, job->folder, job->site_base_url, job->cache_folder,
                           reader ? &*reader : nullptr, job->stop);
            // Each line is handed to the window thread, which appends it and advances the bar.
            ui->post([this, job, line = std::move(line)] {
                if (!job->window_gone) export_told(*job, line);
            });
        }
        // Posted after every line, so export_ended runs last on the window thread.
        ui->post([this, job] {
            if (!job->window_gone) export_ended(*job);
        });
    });
}

void LibraryWindow::export_told(ExportJob& job, const std::string& line) {
    job.report += (job.report.empty() ? "" : "\n") + line;
    export_progress_->setValue(++job.done);
}

void LibraryWindow::export_ended(ExportJob& job) {
    // Runs after the worker's last post, so the join waits only for the thread to return.
    if (export_thread_.joinable()) export_thread_.join();
    export_job_.reset();
    export_progress_->hide();
    say(job.report);
}

void show_library(std::unique_ptr<LibraryWindow>& window, const LibrarySources& sources) {
    // The window is made once and kept; each call reads the history afresh and brings it to the
    // front.
    if (!window) window = std::make_unique<LibraryWindow>(sources);
    window->reload();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace lorevane::app
