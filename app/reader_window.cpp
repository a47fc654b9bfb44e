/*
 * Shows one book file for reading, with a contents tree, a chapter view that turns pages or
 * scrolls, a jump box and a search panel. The book opens on a worker thread, which may first post
 * a quick preview and then posts the whole book back to the window's thread; one worker runs at a
 * time, and the destructor joins it. Each chapter is laid out on its own as a text document. The
 * place shown is tracked as a UTF-8 byte offset into the book's text (shown_offset_). It is kept
 * in the history after a short pause and found again by its words when the book or its encoding
 * changes. moving_ silences the scroll bar's handler while the window moves the view itself.
 */
#include "app/reader_window.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractListModel>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <utility>

#include "app/program_resources.h"
#include "app/program_window.h"
#include "app/qt_text.h"
#include "books/table_of_contents.h"
#include "books/text_encoding.h"
#include "settings/user_folders.h"
#include "text/gbk_text.h"
#include "text/utf8_text.h"
#include "ui/control_names.h"

namespace lorevane::app {

namespace names = ui::reader_controls;

// The text of one chapter: a read-only editor, so that screen readers get its text and caret.
// The window's keys go to the window's actions, not to the editor's own moves; the wheel turns
// pages in page mode and runs on into the next chapter when scrolling.
class ReaderView : public QTextEdit {
  public:
    explicit ReaderView(QWidget* parent) : QTextEdit(parent) {
        setReadOnly(true);
        // Read-only but still selectable, so the text keeps a caret that the keyboard can move and
        // select with.
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
    }

    // True in page mode; apply_look sets it from the settings.
    bool paging = true;
    std::function<void(bool forward)> turned;  // a wheel step past what the view shows
    std::function<void()> resizing;
    std::function<void()> resized;

  protected:
    bool event(QEvent* event) override {
        // For these keys the override event is ignored, so the editor does not claim them and the
        // window's actions with the same shortcuts fire instead. Returning true keeps QTextEdit
        // from accepting the override itself.
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_PageDown:
                case Qt::Key_PageUp:
                case Qt::Key_Space:
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_Home:
                case Qt::Key_End:
                case Qt::Key_Escape:
                    event->ignore();
                    return true;
                default:
                    break;
            }
        }
        return QTextEdit::event(event);
    }

    void wheelEvent(QWheelEvent* event) override {
        const int delta = event->angleDelta().y();
        QScrollBar* bar = verticalScrollBar();
        // In page mode every wheel step turns a page. While scrolling, only a step down at the
        // bottom or a step up at the top calls turned, which leads into the next or previous page
        // and so across chapters; a negative delta means forward.
        if (delta != 0 && turned &&
            (paging || (delta < 0 && bar->value() >= bar->maximum()) ||
             (delta > 0 && bar->value() <= bar->minimum()))) {
            turned(delta < 0);
            event->accept();
            return;
        }
        QTextEdit::wheelEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override {
        // resizing raises moving_ before the editor wraps its lines again and moves its scroll
        // bar; resized then puts the reader's place back.
        if (resizing) resizing();
        QTextEdit::resizeEvent(event);
        if (resized) resized();
    }
};

// The hits as the search panel lists them, each drawn only when shown: a search may find a
// hundred thousand.
class SearchHitsModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    void show(const std::vector<books::SearchHit>* hits,
              const std::vector<const books::ContentsEntry*>* chapters) {
        beginResetModel();
        hits_ = hits;
        chapters_ = chapters;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override {
        // Without a hit list the model is empty.
        return parent.isValid() || hits_ == nullptr ? 0 : static_cast<int>(hits_->size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (hits_ == nullptr || !index.isValid() || index.row() >= rowCount({}) ||
            (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        const books::SearchHit& hit = (*hits_)[static_cast<std::size_t>(index.row())];
        // A hit whose chapter index lies past the chapter list shows its context with no chapter
        // title in front.
        const QString chapter = hit.chapter < chapters_->size()
                                    ? from_utf8(books::shown_title(*(*chapters_)[hit.chapter]))
                                    : QString();
        return chapter + QStringLiteral("：") + from_utf8(hit.context);
    }

  private:
    // Borrowed from the window, not owned; both are null until a search has hits to show.
    const std::vector<books::SearchHit>* hits_ = nullptr;
    const std::vector<const books::ContentsEntry*>* chapters_ = nullptr;
};

namespace {

// The history is written this long after the last move, so a run of page turns writes only once.
constexpr int place_delay_ms = 400;
// The open thread's niceness; a higher value means a lower priority.
constexpr int opening_niceness = 10;

// The index is both the encoding menu's action number and the digit of its Alt key. Entry 0, no
// encoding, means the encoding is detected. book_opened maps the book's chosen encoding back to
// this index to check the menu item.
const std::optional<books::Encoding> encodings[] = {
    std::nullopt,          books::Encoding::utf8,    books::Encoding::gb18030,
    books::Encoding::big5, books::Encoding::utf16le, books::Encoding::utf16be,
};

// fromRgb ignores QRgb's alpha byte, so a bare 0xRRGGBB serves.
QColor colour(unsigned rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// A line of the laid-out document: where its text starts and its top and bottom.
struct Line {
    int position = 0;
    qreal top = 0;
    qreal bottom = 0;
};

// The lines of `document` from the one at or before `y` on, until `stop` says so.
template <typename Stop>
std::optional<Line> find_line(const QTextDocument& document, qreal y, Stop stop) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    // The last block that starts at or above `y`, by halves.
    int low = 0;
    int high = document.blockCount() - 1;
    // Binary search over block tops. The middle rounds up so the loop always ends; for example,
    // low 3 and high 4 give middle 4, and either branch then makes low equal high.
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (layout->blockBoundingRect(document.findBlockByNumber(middle)).top() <= y)
            low = middle;
        else
            high = middle - 1;
    }
    // Scanning starts one block earlier, so a line of the block before that reaches past y is
    // still offered to stop.
    QTextBlock block = document.findBlockByNumber(std::max(0, low - 1));
    for (; block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextLayout* lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // position is the document's character position (UTF-16 units) of the line's first
            // character; top and bottom are in document pixels, the same units as the scroll bar's
            // value.
            const Line found{block.position() + line.textStart(), rect.top() + line.y(),
                             rect.top() + line.y() + line.height()};
            if (stop(found)) return found;
        }
    }
    return std::nullopt;
}

qreal top_of(const QTextDocument& document, int position) {
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid()) return 0;
    const QRectF rect = document.documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    // A position the block's layout has no line for falls back to the block's top.
    return rect.top() + (line.isValid() ? line.y() : 0);
}

qreal text_bottom(const QTextDocument& document) {
    const QTextBlock last = document.lastBlock();
    // The bottom of the last block leaves out the root frame's bottom margin added in page mode,
    // so it marks where the text ends rather than where the document ends.
    return document.documentLayout()->blockBoundingRect(last).bottom();
}

}  // namespace

ReaderWindow::ReaderWindow(ReaderSources sources) : sources_(std::move(sources)) {
    // Without a title, the file name minus its last suffix is used; for example, "one.part.txt"
    // gives "one.part".
    if (sources_.title.empty())
        sources_.title = QFileInfo(from_utf8(sources_.path)).completeBaseName().toStdString();
    setWindowTitle(from_utf8(sources_.title));
    setWindowIcon(program_icon());
    setFont(program_font());
    resize(960, 680);

    if (sources_.history != nullptr) {
        if (const std::optional<std::string> kept =
                sources_.history->setting(reader_setting_name)) {
            // A kept text that does not parse leaves the default settings.
            if (const std::optional<ReaderSettings> read = reader_settings_from_text(*kept))
                settings_ = *read;
        }
        // Only a book known to the history by an id has a place to restore.
        if (!sources_.id.empty()) {
            if (const std::optional<history::Record> record =
                    sources_.history->record(sources_.site, sources_.id))
                saved_place_ = record->place;
        }
    }

    contents_filter_ = new QLineEdit;
    contents_filter_->setObjectName(from_utf8(names::contents_filter));
    contents_filter_->setPlaceholderText(QStringLiteral("筛选目录"));
    contents_filter_->setAccessibleName(QStringLiteral("筛选目录"));
    contents_filter_->setClearButtonEnabled(true);
    connect(contents_filter_, &QLineEdit::textChanged, this, &ReaderWindow::filter_contents);
    contents_ = new QTreeWidget;
    contents_->setObjectName(from_utf8(names::contents));
    contents_->setAccessibleName(QStringLiteral("目录"));
    contents_->setHeaderHidden(true);
    contents_->setUniformRowHeights(true);
    const auto chosen = [this](QTreeWidgetItem* item) {
        // Parts and volumes carry no index, so choosing them does nothing; both activation (Enter
        // or double-click) and a single click jump.
        const QVariant index = item->data(0, Qt::UserRole);
        if (index.isValid()) go_to_chapter(index.toULongLong());
    };
    connect(contents_, &QTreeWidget::itemActivated, this, chosen);
    connect(contents_, &QTreeWidget::itemClicked, this, chosen);
    auto* side = new QWidget;
    auto* side_layout = new QVBoxLayout(side);
    side_layout->setContentsMargins(0, 0, 0, 0);
    side_layout->addWidget(contents_filter_);
    side_layout->addWidget(contents_);

    view_ = new ReaderView(this);
    view_->setObjectName(from_utf8(names::text));
    view_->setAccessibleName(QStringLiteral("正文"));
    view_->turned = [this](bool forward) { forward ? next_page() : previous_page(); };
    // resizing and resized bracket the editor's own resize so that the scroll handler ignores the
    // scroll moves made while lines wrap anew.
    view_->resizing = [this] { moving_ = true; };
    // The first character shown stays in its paragraph as the lines wrap anew.
    view_->resized = [this] {
        moving_ = false;
        if (!book_) return;
        if (view_->paging) relayout();
        show_offset_in_chapter(shown_offset_);
    };
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Only the user's scrolling reaches this point; the window's own moves set moving_ first.
        if (moving_ || !book_) return;
        shown_offset_ = offset_on_screen();
        place_moved();
    });
    message_ = new QLabel;
    message_->setObjectName(from_utf8(names::message));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    message_->setText(QStringLiteral("正在打开…"));
    pages_ = new QStackedWidget;
    pages_->addWidget(view_);
    pages_->addWidget(message_);
    pages_->setCurrentWidget(message_);

    go_to_box_ = new QLineEdit;
    go_to_box_->setObjectName(from_utf8(names::go_to_box));
    go_to_box_->setPlaceholderText(QStringLiteral("章号（如 12）或百分比（如 40%），回车跳转"));
    go_to_box_->setAccessibleName(QStringLiteral("跳转到"));
    go_to_box_->hide();
    connect(go_to_box_, &QLineEdit::returnPressed, this, [this] {
        // The box hides only when go_to accepts the text; rejected text stays there to be edited.
        if (go_to(go_to_box_->text())) {
            go_to_box_->hide();
            view_->setFocus();
        }
    });

    search_box_ = new QLineEdit;
    search_box_->setObjectName(from_utf8(names::search_box));
    search_box_->setPlaceholderText(QStringLiteral("查找，回车列出每一处"));
    search_box_->setAccessibleName(QStringLiteral("查找"));
    search_hits_ = new QListView;
    hits_model_ = new SearchHitsModel(this);
    search_hits_->setModel(hits_model_);
    search_hits_->setUniformItemSizes(true);
    search_hits_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    search_hits_->setObjectName(from_utf8(names::search_hits));
    search_hits_->setAccessibleName(QStringLiteral("查找结果"));
    connect(search_box_, &QLineEdit::returnPressed, this, [this] {
        search(search_box_->text());
        // When there are hits, focus moves to the list with the first one current, so that Enter
        // jumps to it.
        if (!hits_.empty()) {
            search_hits_->setCurrentIndex(hits_model_->index(0));
            search_hits_->setFocus();
        }
    });
    connect(search_hits_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        const int row = index.row();
        if (row >= 0 && static_cast<std::size_t>(row) < hits_.size())
            go_to_offset(hits_[static_cast<std::size_t>(row)].offset);
    });
    search_panel_ = new QWidget;
    auto* search_layout = new QVBoxLayout(search_panel_);
    search_layout->setContentsMargins(0, 0, 0, 0);
    search_layout->addWidget(search_box_);
    search_layout->addWidget(search_hits_);
    search_panel_->hide();

    auto* centre = new QWidget;
    auto* centre_layout = new QVBoxLayout(centre);
    centre_layout->setContentsMargins(0, 0, 0, 0);
    centre_layout->addWidget(go_to_box_);
    centre_layout->addWidget(pages_);
    auto* splitter = new QSplitter;
    splitter->addWidget(side);
    splitter->addWidget(centre);
    splitter->addWidget(search_panel_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 740, 260});
    setCentralWidget(splitter);

    place_timer_ = new QTimer(this);
    // A single shot that each place_moved restarts, so keep_place runs once the place has stood
    // still for place_delay_ms.
    place_timer_->setSingleShot(true);
    place_timer_->setInterval(place_delay_ms);
    connect(place_timer_, &QTimer::timeout, this, &ReaderWindow::keep_place);

    build_menus();
    apply_look();
    open_book(std::nullopt, false);
}

ReaderWindow::~ReaderWindow() {
    // The worker's lambda uses this, so the window waits for an open that is still running before
    // it goes.
    if (worker_.joinable()) worker_.join();
}

void ReaderWindow::build_menus() {
    const auto add = [this](QMenu* menu, std::string_view name, const QString& text,
                            const QList<QKeySequence>& keys, auto handler) {
        // Each action is named for lookup and bound to the window with WindowShortcut, so its keys
        // work from any child. Adding it to the window as well puts it in actions(), where
        // book_opened and set_settings find it by name.
        auto* action = new QAction(text, this);
        action->setObjectName(from_utf8(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        menu->addAction(action);
        addAction(action);
        return action;
    };
    using QKS = QKeySequence;
    QMenu* reading = menuBar()->addMenu(QStringLiteral("阅读(&R)"));
    add(reading, names::next_page, QStringLiteral("下一页"),
        {QKS(Qt::Key_PageDown), QKS(Qt::Key_Space), QKS(Qt::Key_Right)}, [this] { next_page(); });
    add(reading, names::previous_page, QStringLiteral("上一页"),
        {QKS(Qt::Key_PageUp), QKS(Qt::Key_Left)}, [this] { previous_page(); });
    add(reading, names::next_chapter, QStringLiteral("下一章"), {QKS(Qt::CTRL | Qt::Key_Right)},
        [this] { next_chapter(); });
    add(reading, names::previous_chapter, QStringLiteral("上一章"), {QKS(Qt::CTRL | Qt::Key_Left)},
        [this] { previous_chapter(); });
    add(reading, names::chapter_start, QStringLiteral("本章开头"), {QKS(Qt::Key_Home)},
        [this] { chapter_start(); });
    add(reading, names::chapter_end, QStringLiteral("本章末尾"), {QKS(Qt::Key_End)},
        [this] { chapter_end(); });
    reading->addSeparator();
    add(reading, names::search, QStringLiteral("查找…"), {QKS(Qt::CTRL | Qt::Key_F)}, [this] {
        search_panel_->show();
        search_box_->setFocus();
        search_box_->selectAll();
    });
    add(reading, names::next_hit, QStringLiteral("查找下一处"), {QKS(Qt::Key_F3)},
        [this] { next_hit(); });
    add(reading, names::go_to, QStringLiteral("跳转到章节或百分比…"), {QKS(Qt::CTRL | Qt::Key_G)},
        [this] {
            go_to_box_->show();
            go_to_box_->setFocus();
            go_to_box_->selectAll();
        });
    add(reading, names::contents_focus, QStringLiteral("目录"), {QKS(Qt::CTRL | Qt::Key_T)},
        [this] { contents_->setFocus(); });
    reading->addSeparator();
    // Esc first puts away the jump box and the search, then closes the window.
    add(reading, names::close, QStringLiteral("关闭"), {QKS(Qt::Key_Escape)}, [this] {
        if (go_to_box_->isVisible()) {
            go_to_box_->hide();
            view_->setFocus();
        } else if (search_panel_->isVisible()) {
            search_panel_->hide();
            view_->setFocus();
        } else {
            close();
        }
    });

    QMenu* look = menuBar()->addMenu(QStringLiteral("显示(&V)"));
    const auto change = [this](auto edit) {
        // Wraps an edit into a handler that changes a copy of the settings and hands it to
        // set_settings, which bounds, stores, saves and lays out again.
        return [this, edit] {
            ReaderSettings changed = settings_;
            edit(changed);
            set_settings(changed);
        };
    };
    QMenu* fonts = look->addMenu(QStringLiteral("字体"));
    auto* font_group = new QActionGroup(this);
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& family : families) {
        QAction* action = fonts->addAction(family);
        action->setCheckable(true);
        action->setChecked(family.toStdString() == settings_.font_family);
        font_group->addAction(action);
        connect(action, &QAction::triggered, this,
                change([family](ReaderSettings& s) { s.font_family = family.toStdString(); }));
    }
    add(look, names::next_font, QStringLiteral("下一种字体"), {QKS(Qt::CTRL | Qt::Key_D)},
        [this, families, change] {
            if (families.isEmpty()) return;
            // indexOf gives -1 when the current family is not in the list, for example the empty
            // program font, so (−1 + 1) % n picks the first family; the last family wraps around
            // to the first.
            const qsizetype at = families.indexOf(from_utf8(settings_.font_family));
            const QString next = families.at((at + 1) % families.size());
            change([next](ReaderSettings& s) { s.font_family = next.toStdString(); })();
        });
    add(look, names::larger, QStringLiteral("字号增大"),
        {QKS(Qt::CTRL | Qt::Key_Equal), QKS(Qt::CTRL | Qt::Key_Plus)},
        change([](ReaderSettings& s) { s.size += 2; }));
    add(look, names::smaller, QStringLiteral("字号减小"), {QKS(Qt::CTRL | Qt::Key_Minus)},
        change([](ReaderSettings& s) { s.size -= 2; }));
    add(look, names::wider_lines, QStringLiteral("行距增大"), {QKS(Qt::ALT | Qt::Key_Up)},
        change([](ReaderSettings& s) { s.line_spacing += 20; }));
    add(look, names::narrower_lines, QStringLiteral("行距减小"), {QKS(Qt::ALT | Qt::Key_Down)},
        change([](ReaderSettings& s) { s.line_spacing -= 20; }));
    add(look, names::wider_paragraphs, QStringLiteral("段距增大"),
        {QKS(Qt::ALT | Qt::SHIFT | Qt::Key_Up)},
        change([](ReaderSettings& s) { s.paragraph_spacing += 4; }));
    add(look, names::narrower_paragraphs, QStringLiteral("段距减小"),
        {QKS(Qt::ALT | Qt::SHIFT | Qt::Key_Down)},
        change([](ReaderSettings& s) { s.paragraph_spacing -= 4; }));
    add(look, names::wider_margins, QStringLiteral("页边距增大"), {QKS(Qt::ALT | Qt::Key_Right)},
        change([](ReaderSettings& s) { s.margin += 8; }));
    add(look, names::narrower_margins, QStringLiteral("页边距减小"), {QKS(Qt::ALT | Qt::Key_Left)},
        change([](ReaderSettings& s) { s.margin -= 8; }));
    look->addSeparator();
    auto* theme_group = new QActionGroup(this);
    for (int i = 0; i < static_cast<int>(reader_themes.size()); ++i) {
        QAction* action = add(
            look, std::string(names::theme_prefix) + std::to_string(i),
            QStringLiteral("主题：") + from_utf8(reader_themes[static_cast<std::size_t>(i)].name),
            {QKS(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i))},
            change([i](ReaderSettings& s) { s.theme = i; }));
        action->setCheckable(true);
        action->setChecked(settings_.theme == i);
        theme_group->addAction(action);
    }
    look->addSeparator();
    QAction* scrolling =
        add(look, names::scrolling, QStringLiteral("滚动阅读"), {QKS(Qt::CTRL | Qt::Key_M)},
            [this, change] { change([](ReaderSettings& s) { s.scrolling = !s.scrolling; })(); });
    scrolling->setCheckable(true);
    scrolling->setChecked(settings_.scrolling);

    QMenu* encoding_menu = menuBar()->addMenu(QStringLiteral("编码(&E)"));
    auto* encoding_group = new QActionGroup(this);
    for (std::size_t i = 0; i < std::size(encodings); ++i) {
        const std::optional<books::Encoding> encoding = encodings[i];
        const QString text = encoding ? QString::fromLatin1(books::encoding_name(*encoding))
                                      : QStringLiteral("自动");
        QAction* action =
            add(encoding_menu, std::string(names::encoding_prefix) + std::to_string(i), text,
                {QKS(Qt::ALT | static_cast<Qt::Key>(Qt::Key_0 + static_cast<int>(i)))},
                [this, encoding] { choose_encoding(encoding); });
        action->setCheckable(true);
        // Automatic detection is checked at first; book_opened checks the encoding that was
        // actually used.
        action->setChecked(i == 0);
        encoding_group->addAction(action);
    }
}

void ReaderWindow::open_book(std::optional<books::Encoding> encoding, bool detect) {
    // Only one open runs at a time; a request made while one runs is dropped.
    if (worker_.joinable()) return;
    books::BookOptions options;
    options.sha256 = sources_.sha256;
    options.cache_folder = sources_.cache_folder;
    options.encoding = encoding;
    options.detect_encoding = detect;
    // A book with a place is shown there, which a first look at its start could not be.
    const bool first_look = !book_ && !saved_place_;
    worker_ = std::thread([this, options, path = sources_.path, first_look] {
        // Opening a big book keeps every core busy (the books library counts and decodes on
        // threads of its own, which take this one's priority): the window's thread comes first,
        // so that it still answers at once.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), opening_niceness);
        // A book from the cache is in soon; one read whole from its file is not.
        if (first_look && !books::cached_book_exists(path, options)) {
            if (std::optional<books::Book> preview = books::preview_book(path, options)) {
                auto shown = std::make_shared<books::Book>(std::move(*preview));
                QMetaObject::invokeMethod(
                    this, [this, shown] { preview_opened(shown); }, Qt::QueuedConnection);
            }
        }
        // The full open runs whether or not a preview was posted.
        auto opened = std::make_shared<books::OpenedBook>(books::open_book(path, options));
        // Queued to the window, which waits for this thread before it goes.
        QMetaObject::invokeMethod(
            this, [this, opened] { book_opened(opened); }, Qt::QueuedConnection);
    });
}

void ReaderWindow::preview_opened(std::shared_ptr<books::Book> preview) {
    // A preview that arrives after a book is shown is ignored.
    if (book_) return;
    previewing_ = true;
    book_ = std::move(*preview);
    chapters_ = book_->chapters();
    contents_->clear();
    chapter_items_.clear();
    // A placeholder row that cannot be chosen stands in for the contents until the whole book
    // arrives.
    auto* waiting = new QTreeWidgetItem(QStringList(QStringLiteral("正在读取目录…")));
    waiting->setFlags(Qt::NoItemFlags);
    contents_->addTopLevelItem(waiting);
    // Clearing laid_out_ forces show_chapter to lay the preview's first chapter out even if its
    // number matches the old one.
    laid_out_.reset();
    pages_->setCurrentWidget(view_);
    go_to_offset(0);
}

void ReaderWindow::book_opened(std::shared_ptr<books::OpenedBook> opened) {
    // The worker has posted its last call, so joining it here frees open_book for the next open.
    if (worker_.joinable()) worker_.join();
    // The preview flag is cleared whatever the outcome.
    const bool previewed = std::exchange(previewing_, false);
    if (!opened->book) {
        // When a full book is already shown, a failed reopen keeps it. A failure after only a
        // preview discards the preview and shows the reason instead.
        if (book_ && !previewed) {
            // Another encoding failed: the book stays as it was.
            statusBar()->showMessage(QStringLiteral("无法重新打开：") + from_utf8(opened->why));
            return;
        }
        book_.reset();
        chapters_.clear();
        contents_->clear();
        chapter_items_.clear();
        laid_out_.reset();
        hits_.clear();
        hits_model_->show(nullptr, nullptr);
        message_->setText(QStringLiteral("无法阅读这个文件：") + from_utf8(opened->why));
        pages_->setCurrentWidget(message_);
        return;
    }
    book_ = std::move(*opened->book);
    chapters_ = book_->chapters();
    hits_.clear();
    hits_model_->show(nullptr, nullptr);
    // The encoding actions are found by their name prefix; the number after the prefix is the
    // index into encodings.
    for (QAction* action : actions()) {
        const QString name = action->objectName();
        if (!name.startsWith(from_utf8(names::encoding_prefix))) continue;
        const std::size_t i = name.mid(from_utf8(names::encoding_prefix).size()).toULongLong();
        action->setChecked(i < std::size(encodings) && encodings[i] == book_->chosen_encoding);
    }
    fill_contents();
    // Cleared so that even the same chapter number is laid out again from the new text.
    laid_out_.reset();
    pages_->setCurrentWidget(view_);
    std::size_t offset = 0;
    if (saved_place_) {
        // find_place looks for the kept words near the kept offset, so the place survives a text
        // whose offsets have shifted.
        offset = books::find_place(book_->text, static_cast<std::size_t>(saved_place_->offset),
                                   saved_place_->words);
    }
    go_to_offset(offset);
}

void ReaderWindow::fill_contents() {
    contents_->clear();
    chapter_items_.clear();
    QTreeWidgetItem* part = nullptr;
    QTreeWidgetItem* volume = nullptr;
    std::size_t index = 0;
    // Parts go at the top, volumes under the last part, and chapters under the last volume, else
    // the last part, else the top; a new part ends the current volume. Only chapter entries carry
    // an index, counted in contents order, which go_to_chapter reads as an index into chapters_.
    for (const books::ContentsEntry& entry : book_->contents) {
        auto* item = new QTreeWidgetItem(QStringList(from_utf8(books::shown_title(entry))));
        switch (entry.level) {
            case books::Level::part:
                contents_->addTopLevelItem(item);
                part = item;
                volume = nullptr;
                break;
            case books::Level::volume:
                if (part != nullptr)
                    part->addChild(item);
                else
                    contents_->addTopLevelItem(item);
                volume = item;
                break;
            case books::Level::chapter:
                if (volume != nullptr)
                    volume->addChild(item);
                else if (part != nullptr)
                    part->addChild(item);
                else
                    contents_->addTopLevelItem(item);
                item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(index++));
                chapter_items_.push_back(item);
                break;
        }
    }
    contents_->expandAll();
    filter_contents(contents_filter_->text());
}

void ReaderWindow::filter_contents(const QString& text) {
    const QString wanted = text.trimmed();
    // An item stays visible when it matches or any child is visible. keep(child) comes before ||
    // so every child is visited and gets its own hidden flag; the other order would skip the
    // children once the parent matched.
    const std::function<bool(QTreeWidgetItem*)> keep = [&](QTreeWidgetItem* item) {
        bool shown = wanted.isEmpty() || item->text(0).contains(wanted, Qt::CaseInsensitive);
        for (int i = 0; i < item->childCount(); ++i) shown = keep(item->child(i)) || shown;
        item->setHidden(!shown);
        return shown;
    };
    for (int i = 0; i < contents_->topLevelItemCount(); ++i) keep(contents_->topLevelItem(i));
}

QString ReaderWindow::message() const {
    return pages_->currentWidget() == message_ ? message_->text() : QString();
}

// A chapter is shown from the end of the one before, so that a volume's heading opens the first
// chapter of the volume; the first from the text's start, the last to its end.
std::size_t ReaderWindow::span_start(std::size_t chapter) const {
    // Example: chapters at offset 0 length 100, offset 250 length 80 and offset 400 length 50 give
    // spans 0–100, 100–330 and 330 to the end of the text. With no chapters, chapter 0 spans the
    // whole text.
    if (chapter == 0 || chapters_.empty()) return 0;
    const books::ContentsEntry& before = *chapters_[chapter - 1];
    return before.offset + before.length;
}

std::size_t ReaderWindow::span_end(std::size_t chapter) const {
    if (chapter + 1 >= chapters_.size()) return book_->text.size();
    return chapters_[chapter]->offset + chapters_[chapter]->length;
}

void ReaderWindow::go_to_offset(std::size_t offset) {
    if (!book_) return;
    // Moved back to the start of its UTF-8 character, so that slicing never splits a character.
    offset = text::utf8_character_start(book_->text, offset);
    std::size_t chapter = 0;
    const std::size_t count = std::max<std::size_t>(1, chapters_.size());
    while (chapter + 1 < count && span_start(chapter + 1) <= offset) ++chapter;
    show_chapter(chapter, offset);
}

void ReaderWindow::go_to_chapter(std::size_t chapter) {
    if (!book_) return;
    // A chapter past the end becomes the last one.
    chapter = std::min(chapter, std::max<std::size_t>(1, chapters_.size()) - 1);
    show_chapter(chapter, chapters_.empty() ? 0 : chapters_[chapter]->offset);
}

void ReaderWindow::show_chapter(std::size_t chapter, std::size_t offset) {
    chapter_ = chapter;
    // The chapter is laid out again only when it changes or laid_out_ was cleared; a move within
    // it only scrolls.
    if (laid_out_ != chapter) {
        laid_out_ = chapter;
        const std::size_t start = span_start(chapter);
        chapter_text_ = QString::fromUtf8(book_->text.data() + start,
                                          static_cast<qsizetype>(span_end(chapter) - start));
        relayout();
    }
    show_offset_in_chapter(offset);
    mark_current_chapter();
}

void ReaderWindow::apply_look() {
    // The theme is already bounded, so the index is within reader_themes.
    const ReaderTheme& theme = reader_themes[static_cast<std::size_t>(settings_.theme)];
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, colour(theme.background));
    palette.setColor(QPalette::Text, colour(theme.foreground));
    palette.setColor(QPalette::Window, colour(theme.background));
    palette.setColor(QPalette::WindowText, colour(theme.foreground));
    view_->setPalette(palette);
    message_->setAutoFillBackground(true);
    message_->setPalette(palette);
    contents_->setPalette(palette);
    view_->paging = !settings_.scrolling;
    // With the bar hidden in page mode the view still scrolls; page turns set its value directly.
    view_->setVerticalScrollBarPolicy(settings_.scrolling ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
}

// One document per chapter, made whole before the view lays it out.
void ReaderWindow::relayout() {
    if (!book_) return;
    // Set so that the scroll changes caused by swapping the document are not taken as the reader's
    // moves.
    moving_ = true;
    auto* document = new QTextDocument(view_);
    document->setUndoRedoEnabled(false);
    QFont font =
        settings_.font_family.empty() ? program_font() : QFont(from_utf8(settings_.font_family));
    font.setPixelSize(settings_.size);
    document->setDefaultFont(font);
    document->setDocumentMargin(settings_.margin);
    document->setPlainText(chapter_text_);
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(settings_.line_spacing, QTextBlockFormat::ProportionalHeight);
    format.setBottomMargin(settings_.paragraph_spacing);
    cursor.mergeBlockFormat(format);
    if (view_->paging) {
        // Room after the last line, so that any line can head a page.
        QTextFrameFormat frame = document->rootFrame()->frameFormat();
        // The margin is at least one viewport tall so that the last line can scroll to a page's
        // top; next_page measures against text_bottom, not the document's end.
        frame.setBottomMargin(std::max(settings_.margin, view_->viewport()->height()));
        document->rootFrame()->setFrameFormat(frame);
    }
    // The view's old document is its child, and goes.
    view_->setDocument(document);
    moving_ = false;
}

std::size_t ReaderWindow::offset_on_screen() const {
    const QTextDocument& document = *view_->document();
    const qreal top = view_->verticalScrollBar()->value();
    const std::optional<Line> line =
        find_line(document, top, [top](const Line& l) { return l.bottom > top + 0.5; });
    const int position = line ? line->position : 0;
    const std::size_t start = span_start(chapter_);
    // The line's UTF-16 position becomes a byte offset by encoding the chapter's prefix again; for
    // example, three CJK characters before it add 9 bytes to the span's start.
    return start +
           static_cast<std::size_t>(QStringView(chapter_text_).left(position).toUtf8().size());
}

void ReaderWindow::show_offset_in_chapter(std::size_t offset) {
    const std::size_t start = span_start(chapter_);
    // The offset is kept within the chapter's span, and its byte count becomes a QString length by
    // decoding that prefix.
    offset = std::clamp(offset, start, span_end(chapter_));
    const auto position = static_cast<int>(
        QString::fromUtf8(book_->text.data() + start, static_cast<qsizetype>(offset - start))
            .size());
    moving_ = true;
    view_->verticalScrollBar()->setValue(
        static_cast<int>(std::lround(top_of(*view_->document(), position))));
    // The scroll is set before and after the caret moves, since setTextCursor may scroll the view
    // to show the caret; the second set puts the line back at the top.
    QTextCursor caret(view_->document());
    caret.setPosition(position);
    view_->setTextCursor(caret);
    view_->verticalScrollBar()->setValue(
        static_cast<int>(std::lround(top_of(*view_->document(), position))));
    moving_ = false;
    // Read back from the screen, so shown_offset_ is the start of the top line rather than the
    // offset asked for.
    shown_offset_ = offset_on_screen();
    place_moved();
}

void ReaderWindow::mark_current_chapter() {
    if (chapter_ < chapter_items_.size()) {
        // The tree follows the reader with its signals blocked.
        const QSignalBlocker quiet(contents_);
        contents_->setCurrentItem(chapter_items_[chapter_]);
        contents_->scrollToItem(chapter_items_[chapter_]);
    }
}

void ReaderWindow::next_page() {
    if (!book_) return;
    const QTextDocument& document = *view_->document();
    QScrollBar* bar = view_->verticalScrollBar();
    const int top = bar->value();
    const qreal bottom = top + view_->viewport()->height();
    // The first line that the page does not show whole heads the next.
    const std::optional<Line> next =
        find_line(document, bottom, [bottom](const Line& l) { return l.bottom > bottom + 0.5; });
    const qreal end = text_bottom(document);
    // The next chapter comes when no such line exists, when that line starts at the end of the
    // text (only margin follows), or when it does not start below the current top, as with a line
    // taller than the page; on the last chapter nothing happens.
    if (!next || next->top >= end - 0.5 || next->top <= top) {
        if (chapter_ + 1 < std::max<std::size_t>(1, chapters_.size())) next_chapter();
        return;
    }
    moving_ = true;
    bar->setValue(static_cast<int>(std::lround(next->top)));
    moving_ = false;
    // A scroll bar already at its maximum cannot move, which also ends the chapter.
    if (bar->value() == top) {
        next_chapter();
        return;
    }
    shown_offset_ = offset_on_screen();
    place_moved();
}

void ReaderWindow::previous_page() {
    if (!book_) return;
    QScrollBar* bar = view_->verticalScrollBar();
    const int top = bar->value();
    if (top <= 0) {
        if (chapter_ > 0) {
            // At the top of a chapter, the one before is shown from its end.
            show_chapter(chapter_ - 1, span_start(chapter_ - 1));
            chapter_end();
        }
        return;
    }
    const qreal target = std::max(0, top - view_->viewport()->height());
    const std::optional<Line> line = find_line(
        *view_->document(), target, [target](const Line& l) { return l.top >= target - 0.5; });
    moving_ = true;
    bar->setValue(line && line->top < top ? static_cast<int>(std::lround(line->top)) : 0);
    moving_ = false;
    shown_offset_ = offset_on_screen();
    place_moved();
}

void ReaderWindow::next_chapter() {
    if (book_ && chapter_ + 1 < chapters_.size()) go_to_chapter(chapter_ + 1);
}

void ReaderWindow::previous_chapter() {
    if (book_ && chapter_ > 0) go_to_chapter(chapter_ - 1);
}

void ReaderWindow::chapter_start() {
    if (book_) show_offset_in_chapter(span_start(chapter_));
}

void ReaderWindow::chapter_end() {
    if (!book_) return;
    const QTextDocument& document = *view_->document();
    // The last screenful. For a chapter shorter than the view the target is negative, its first
    // line is found, and the top stays at 0.
    const qreal target = text_bottom(document) - view_->viewport()->height();
    const std::optional<Line> line =
        find_line(document, target, [target](const Line& l) { return l.top >= target - 0.5; });
    QScrollBar* bar = view_->verticalScrollBar();
    moving_ = true;
    bar->setValue(line ? static_cast<int>(std::lround(line->top)) : 0);
    moving_ = false;
    shown_offset_ = offset_on_screen();
    place_moved();
}

bool ReaderWindow::go_to(const QString& where) {
    if (!book_) return false;
    QString text = where.trimmed();
    bool number = false;
    // Either the ASCII or the fullwidth percent sign marks a share of the whole text; 40% of
    // 1000000 bytes gives offset 400000, which go_to_offset moves back to the start of its
    // character.
    if (text.endsWith(u'%') || text.endsWith(QStringLiteral("％"))) {
        text.chop(1);
        const double percent = text.trimmed().toDouble(&number);
        if (!number || percent < 0 || percent > 100) return false;
        go_to_offset(
            static_cast<std::size_t>(static_cast<double>(book_->text.size()) * percent / 100.0));
        return true;
    }
    const qulonglong chapter = text.toULongLong(&number);
    // Chapter numbers count from 1; a book with no chapters accepts only 1.
    if (!number || chapter < 1 || chapter > std::max<std::size_t>(1, chapters_.size()))
        return false;
    go_to_chapter(static_cast<std::size_t>(chapter - 1));
    return true;
}

const std::vector<books::SearchHit>& ReaderWindow::search(const QString& word) {
    // The model lets go of hits_ before the vector changes; an empty word or no book leaves no
    // hits.
    hits_model_->show(nullptr, nullptr);
    hits_.clear();
    searched_ = word;
    if (!book_ || word.isEmpty()) return hits_;
    hits_ = books::find_in_book(*book_, word.toStdString());
    hits_model_->show(&hits_, &chapters_);
    search_panel_->show();
    return hits_;
}

void ReaderWindow::next_hit() {
    if (hits_.empty()) {
        if (!search_box_->text().isEmpty()) search(search_box_->text());
        if (hits_.empty()) return;
    }
    int row = search_hits_->currentIndex().isValid() ? search_hits_->currentIndex().row() : -1;
    if (row < 0) {
        // The first hit at or after the first character shown.
        const auto at = std::ranges::lower_bound(
            hits_, shown_offset_, {}, [](const books::SearchHit& h) { return h.offset; });
        row = static_cast<int>(at - hits_.begin()) % static_cast<int>(hits_.size());
    } else {
        // Otherwise the next hit follows, wrapping from the last to the first.
        row = (row + 1) % static_cast<int>(hits_.size());
    }
    search_hits_->setCurrentIndex(hits_model_->index(row));
    go_to_offset(hits_[static_cast<std::size_t>(row)].offset);
}

void ReaderWindow::set_settings(const ReaderSettings& settings) {
    const ReaderSettings bounded = settings.bounded();
    // Settings that bound to what is shown already, such as a size already at its maximum, do
    // nothing: nothing is saved and nothing is laid out again.
    if (bounded == settings_) return;
    settings_ = bounded;
    // Only the scrolling and theme actions are checked to match here, found by their names.
    for (QAction* action : actions()) {
        const QString name = action->objectName();
        if (name == from_utf8(names::scrolling)) action->setChecked(settings_.scrolling);
        if (name.startsWith(from_utf8(names::theme_prefix)))
            action->setChecked(name.mid(from_utf8(names::theme_prefix).size()).toInt() ==
                               settings_.theme);
    }
    if (sources_.history != nullptr)
        sources_.history->set_setting(reader_setting_name, reader_settings_text(settings_));
    apply_look();
    if (!book_) return;
    // Taken before relayout, because laying out again moves the scroll bar; the same text then
    // returns to the top.
    const std::size_t kept = shown_offset_;
    relayout();
    show_offset_in_chapter(kept);
}

void ReaderWindow::choose_encoding(std::optional<books::Encoding> encoding) {
    if (!book_ || loading()) return;
    // The place is found again by its words in the text as the other encoding reads it.
    history::ReadingPlace place;
    // saved_place_ is what book_opened looks for, and a missing encoding asks for detection.
    place.offset = static_cast<std::int64_t>(shown_offset_);
    place.words = books::words_at(book_->text, shown_offset_);
    saved_place_ = place;
    open_book(encoding, !encoding);
}

void ReaderWindow::place_moved() {
    // The first look's offsets need not hold in the whole book.
    if (previewing_) return;
    if (sources_.history != nullptr && !sources_.id.empty()) place_timer_->start();
}

void ReaderWindow::keep_place() {
    // Stopped because closeEvent and close_all call this directly while the timer may still be
    // pending.
    place_timer_->stop();
    if (!book_ || previewing_ || sources_.history == nullptr || sources_.id.empty()) return;
    history::ReadingPlace place;
    place.offset = static_cast<std::int64_t>(shown_offset_);
    place.chapter = static_cast<std::int64_t>(chapter_);
    if (chapter_ < chapters_.size()) place.chapter_title = books::shown_title(*chapters_[chapter_]);
    place.words = books::words_at(book_->text, shown_offset_);
    // The whole text's byte count is kept along with the place.
    place.length = static_cast<std::int64_t>(book_->text.size());
    sources_.history->set_place(sources_.site, sources_.id, place);
    saved_place_ = place;
}

void ReaderWindow::closeEvent(QCloseEvent* event) {
    // On close the place is kept at once, without waiting for the timer.
    keep_place();
    event->accept();
    if (sources_.closed) sources_.closed();
}

ReaderSources reader_sources(const history::Record& record, history::History* history) {
    ReaderSources sources;
    // The record's path and title are GBK and are turned into UTF-8 for the window.
    sources.path = text::to_utf8(record.path);
    sources.title = text::to_utf8(record.title);
    sources.sha256 = record.sha256;
    sources.history = history;
    sources.site = record.site;
    sources.id = record.id;
    sources.cache_folder = settings::books_cache_folder();
    return sources;
}

ReaderSources reader_sources_for_file(const std::string& path, history::History* history) {
    // The path is made absolute so that the history finds the file's record, looked up by the GBK
    // form of that path, and so that ReaderWindows matches the same file however it was named.
    const std::string absolute = QFileInfo(from_utf8(path)).absoluteFilePath().toStdString();
    if (history != nullptr) {
        if (const std::optional<history::Record> record =
                history->record_at(text::to_gbk(absolute)))
            return reader_sources(*record, history);
    }
    ReaderSources sources;
    sources.path = absolute;
    sources.history = history;
    sources.cache_folder = settings::books_cache_folder();
    return sources;
}

ReaderWindow* ReaderWindows::open(ReaderSources sources) {
    // Entries whose window has already deleted itself on close read as null and are dropped.
    std::erase_if(windows_, [](const auto& kept) { return kept.second.isNull(); });
    for (const auto& [path, window] : windows_) {
        // A path that is already open raises its window instead of opening a second one; paths are
        // compared as exact strings.
        if (path == sources.path) {
            window->show();
            window->raise();
            window->activateWindow();
            return window;
        }
    }
    const std::string path = sources.path;
    auto* window = new ReaderWindow(std::move(sources));
    // The window deletes itself when closed, and its QPointer in windows_ becomes null.
    window->setAttribute(Qt::WA_DeleteOnClose);
    windows_.emplace_back(path, window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void ReaderWindows::close_all() {
    for (const auto& [path, window] : windows_) {
        if (!window.isNull()) {
            // Deleting a window sends no close event, so its place is kept here first; the
            // window's destructor joins any open still running.
            window->keep_place();
            delete window.data();
        }
    }
    windows_.clear();
}

}  // namespace lorevane::app
