#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/reader_settings.h"
#include "books/book.h"
#include "books/book_search.h"
#include "history/history.h"

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace lorevane::app {

class ReaderView;
class SearchHitsModel;

// The book a reader window opens, and where it keeps the place and its settings.
struct ReaderSources {
    std::string path;   // UTF-8
    std::string title;  // UTF-8; the file's name when empty
    std::string sha256;
    // The novel's record, whose place is read and written; none for a file the history lacks.
    history::History* history = nullptr;
    std::string site;  // GBK, as the record holds them
    std::string id;
    std::string cache_folder;  // no cache when empty
    // Called when the window closes, its place kept: for what shows the places.
    std::function<void()> closed;
};

// A window that reads one book: its contents (volumes above chapters) beside the text of one
// chapter at a time, laid out once and shown a page at a time (or scrolled), with search, a
// jump to a chapter or a percentage, the layout settings and the encoding. The book is opened
// on a worker; a book that cannot be read says why in the window. The place, the first
// character shown, is kept in the history as the pages turn and when the window closes. A book
// never read and not in the books cache first shows its first chapter, read from its start
// alone, until the whole book is in; the place is kept only from the whole book.
class ReaderWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit ReaderWindow(ReaderSources sources);
    // Waits for the worker that opens the book.
    ~ReaderWindow() override;

    bool loading() const { return worker_.joinable(); }
    // Showing the first look while the whole book is read.
    bool previewing() const { return previewing_; }
    // None while the book is opened, and when it could not be read; the first look's while it
    // is shown.
    const books::Book* book() const { return book_ ? &*book_ : nullptr; }
    // What the window says in place of the text; empty while the text is shown.
    QString message() const;

    // The offset into the book's text of the first character shown, and its chapter (an index
    // into Book::chapters()).
    std::size_t first_shown() const { return shown_offset_; }
    std::size_t chapter() const { return chapter_; }

    void next_page();
    void previous_page();
    void next_chapter();
    void previous_chapter();
    void chapter_start();
    void chapter_end();
    void go_to_chapter(std::size_t chapter);
    // Shows the page whose first line holds `offset`.
    void go_to_offset(std::size_t offset);
    // "12": the twelfth chapter; "40%": that far into the text. False for anything else.
    bool go_to(const QString& where);

    // Lists every place of `word` in the search panel; returns the hits.
    const std::vector<books::SearchHit>& search(const QString& word);
    // Goes to the first hit after the first character shown (F3).
    void next_hit();

    const ReaderSettings& settings() const { return settings_; }
    // Lays the chapter out again with `settings`, at the same paragraph, and keeps them.
    void set_settings(const ReaderSettings& settings);
    // Opens the book again in `encoding` (none: decided afresh), which the book keeps.
    void choose_encoding(std::optional<books::Encoding> encoding);

    // Writes the place to the history now (it is otherwise written a moment after it moves).
    void keep_place();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_menus();
    void open_book(std::optional<books::Encoding> encoding, bool detect);
    void preview_opened(std::shared_ptr<books::Book> preview);
    void book_opened(std::shared_ptr<books::OpenedBook> opened);
    void fill_contents();
    void filter_contents(const QString& text);
    // Lays out chapter `chapter` and shows the line that holds `offset`.
    void show_chapter(std::size_t chapter, std::size_t offset);
    void show_offset_in_chapter(std::size_t offset);
    void apply_look();
    void relayout();
    void place_moved();
    void mark_current_chapter();
    // The first character the view shows now, as an offset into the book.
    std::size_t offset_on_screen() const;
    std::size_t span_start(std::size_t chapter) const;
    std::size_t span_end(std::size_t chapter) const;

    ReaderSources sources_;
    ReaderSettings settings_;
    std::optional<books::Book> book_;
    std::vector<const books::ContentsEntry*> chapters_;
    std::optional<history::ReadingPlace> saved_place_;
    std::thread worker_;
    bool previewing_ = false;
    std::size_t chapter_ = 0;
    std::size_t shown_offset_ = 0;
    // The chapter's text as the document holds it, for offsets between the two.
    QString chapter_text_;
    bool moving_ = false;  // set while the window itself moves the view
    // The chapter the view holds; none before the first, and after the book was opened again.
    std::optional<std::size_t> laid_out_;
    std::vector<books::SearchHit> hits_;
    QString searched_;

    QStackedWidget* pages_ = nullptr;
    ReaderView* view_ = nullptr;
    QLabel* message_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QLineEdit* contents_filter_ = nullptr;
    QWidget* search_panel_ = nullptr;
    QLineEdit* search_box_ = nullptr;
    QListView* search_hits_ = nullptr;
    SearchHitsModel* hits_model_ = nullptr;
    QLineEdit* go_to_box_ = nullptr;
    QTimer* place_timer_ = nullptr;
    std::vector<QTreeWidgetItem*> chapter_items_;
};

// The book of a record's file (UTF-8 path), with the record's place, from `history`.
ReaderSources reader_sources(const history::Record& record, history::History* history);
// The book in the file at `path` (UTF-8, as given on a command line): the record of that file
// when the history has one, else the file alone.
ReaderSources reader_sources_for_file(const std::string& path, history::History* history);

// The program's reader windows: one per file, gone when closed, and all closed with the program.
class ReaderWindows {
  public:
    ReaderWindows() = default;
    ReaderWindows(const ReaderWindows&) = delete;
    ReaderWindows& operator=(const ReaderWindows&) = delete;
    ~ReaderWindows() { close_all(); }

    // Shows the window of the file, made when there is none.
    ReaderWindow* open(ReaderSources sources);
    // Closes every window, its place kept.
    void close_all();

  private:
    std::vector<std::pair<std::string, QPointer<ReaderWindow>>> windows_;
};

}  // namespace lorevane::app
