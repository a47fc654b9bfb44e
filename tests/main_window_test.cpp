/*
 * Tests the Qt main window as QtWindowOperations builds it: its layout, controls, list columns,
 * drop-down lists, events, cell marks and picture box. It also tests the message boxes, the
 * desktop entry, ending the program and Qt's translated dialog texts. A fixture registers a
 * builder for the main window that connects each of its signals to a counter, then loads the
 * window through the operations. Each test then drives the window in one of two ways: through the
 * operations, as the program would, or through simulated keys and clicks from the test support
 * helpers, as a user would. It checks which signals were raised. The last tests hold the recording
 * operations, which other tests run against, to the same rules the real window keeps.
 */
#include "app/main_window.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window_events.h"
#include "app/message_box.h"
#include "app/qt_text.h"
#include "app/qt_translation.h"
#include "app/qt_window_operations.h"
#include "program_version.h"
#include "site/categories.h"
#include "support/qt_input.h"
#include "support/recording_window_operations.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

namespace lorevane::app {
namespace {

using text::gbk;
using ui::Window;
namespace main_controls = ui::main_controls;

// Shorthand that turns the UTF-8 literals in these tests into the QStrings that widgets hold, so
// they can be compared with widget text directly.
const auto qt = from_utf8;

// The main window as the Qt operations open it, with its events counted instead of handled.
class MainWindowTest : public ::testing::Test {
  protected:
    // The builder must be registered before load_window, which calls it to make the window.
    // Connecting the counters inside the builder means a window built again by a later load is
    // counted too.
    void SetUp() override {
        ops.set_window_builder(Window::main, [this] {
            auto* made = new MainWindow;
            QObject::connect(made, &MainWindow::created, [this] { ++created; });
            // The handler reads the current row back through the operations while the signal is
            // raised, so rows_seen shows what the program would see in its handler, not the row
            // the signal was about.
            QObject::connect(made, &MainWindow::current_row_changed, [this] {
                ++row_changes;
                rows_seen.push_back(ops.current_row(Window::main, main_controls::list_view));
            });
            QObject::connect(made, &MainWindow::category_chosen, [this] { ++categories; });
            QObject::connect(made, &MainWindow::page_chosen, [this] { ++pages; });
            return made;
        });
        // Setup stops the test here if loading produced no window, so test bodies may use window
        // freely.
        ops.load_window(Window::main);
        window = ops.window(Window::main);
        ASSERT_NE(window, nullptr);
    }

    // Looks a control up by name and casts it to the widget type the caller expects. A missing
    // control or one of another type is reported but not fatal, and nullptr is returned, so
    // callers that go on to use the pointer ASSERT on it first.
    template <typename Control>
    Control* control(std::string_view name) {
        auto* found = qobject_cast<Control*>(window->control(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void click_row(int row) {
        testing::click_row(control<QTreeWidget>(main_controls::list_view), row);
    }

    // Appends rows one at a time and fills column 1 of each with a GBK text plus its row number,
    // so row 0 reads "书0". Writing to index row assumes insert_row appends at the end.
    void fill_list(int rows) {
        for (int row = 0; row < rows; ++row) {
            ops.insert_row(Window::main, main_controls::list_view);
            ops.set_cell(Window::main, main_controls::list_view, row, 1,
                         gbk("书") + text::decimal(row));
        }
    }

    // The operations under test; the window they load is kept in window for direct Qt checks.
    QtWindowOperations ops;
    ProgramWindow* window = nullptr;
    // Counts of the signals raised since setup; created is 1 after setup and grows with each
    // further load.
    int created = 0;
    int row_changes = 0;
    std::vector<int> rows_seen;
    int categories = 0;
    int pages = 0;
};

// True when the Qt window built the control as the widget its layout's kind calls for.
bool has_kind(QWidget* widget, const ui::ControlLayout& layout) {
    switch (layout.kind) {
        case ui::ControlKind::label:
        case ui::ControlKind::picture_box:
            return qobject_cast<QLabel*>(widget) != nullptr;
        case ui::ControlKind::edit_box:
            return layout.multi_line ? qobject_cast<QPlainTextEdit*>(widget) != nullptr
                                     : qobject_cast<QLineEdit*>(widget) != nullptr;
        case ui::ControlKind::button:
            return qobject_cast<QPushButton*>(widget) != nullptr;
        case ui::ControlKind::combo_box:
            return qobject_cast<QComboBox*>(widget) != nullptr;
        case ui::ControlKind::list_view:
            return qobject_cast<QTreeWidget*>(widget) != nullptr;
        case ui::ControlKind::progress_bar:
            return qobject_cast<QProgressBar*>(widget) != nullptr;
    }
    return false;
}

TEST_F(MainWindowTest, WindowAndControlsAsLoaded) {
    const ui::WindowLayout& layout = ui::window_layout(Window::main);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(ops.title(Window::main), gbk(layout.title));
    EXPECT_EQ(window->pos(), QPoint(layout.left, layout.top));
    EXPECT_EQ(window->frameGeometry().size(), QSize(layout.width, layout.height));
    // Equal minimum and maximum sizes make the window fixed-size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());

    // Only named direct children count, so unnamed helper widgets that Qt adds are ignored. The
    // total must equal the layout's control count, so no named widget exists beyond the layout.
    int children = 0;
    for (auto* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->objectName().isEmpty()) ++children;
    }
    EXPECT_EQ(children, std::ssize(layout.controls));

    for (const ui::ControlLayout& expected : layout.controls) {
        SCOPED_TRACE(expected.name);
        QWidget* widget = window->control(expected.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(has_kind(widget, expected));
        EXPECT_EQ(widget->geometry(),
                  QRect(expected.left, expected.top, expected.width, expected.height));
        EXPECT_EQ(ops.text(Window::main, expected.name), gbk(expected.text));
    }

    // The notice label must hold some text, and it must fit on one line.
    const std::string notice = text::to_utf8(ops.text(Window::main, main_controls::notice));
    EXPECT_FALSE(notice.empty());
    EXPECT_EQ(notice.find('\n'), std::string::npos);
    // The picture box starts empty, with no pixmap.
    EXPECT_TRUE(control<QLabel>(main_controls::picture)->pixmap().isNull());

    struct Combo {
        std::string_view name;
        std::vector<std::string> items;
    };
    std::vector<std::string> category_names;
    for (const site::Category& category : site::categories)
        category_names.emplace_back(category.name);
    // The category list holds site::categories in their order, the page list starts empty, and the
    // search kind list holds three fixed items.
    const Combo combos[] = {
        {main_controls::category, category_names},
        {main_controls::page, {}},
        {main_controls::search_kind, {"书名和作者", "书名", "作者"}},
    };
    for (const auto& combo : combos) {
        SCOPED_TRACE(combo.name);
        auto* box = control<QComboBox>(combo.name);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isEditable());
        std::vector<std::string> items;
        // toStdString yields UTF-8, which matches the UTF-8 literals in the table.
        for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
        EXPECT_EQ(items, combo.items);
        // At load no item is chosen, and the text of each box reads empty.
        EXPECT_EQ(ops.chosen_item(Window::main, combo.name), -1);
        EXPECT_EQ(ops.text(Window::main, combo.name), "");
    }
}

// The desktop's menu names the program as its window is titled, in every language the entry
// names it in.
TEST(DesktopEntryTest, NamedAsTheMainWindowIsTitled) {
    // The macro gives the path of the desktop entry file. A missing file stops the test.
    std::ifstream entry(LOREVANE_DESKTOP_ENTRY);
    ASSERT_TRUE(entry) << LOREVANE_DESKTOP_ENTRY;
    std::vector<std::string> names;
    for (std::string line; std::getline(entry, line);) {
        // Collects the value of the plain Name key and of every localized Name[...] key, taking
        // everything after the first '='.
        if (line.starts_with("Name=") || line.starts_with("Name[")) {
            names.push_back(line.substr(line.find('=') + 1));
        }
    }
    const std::string title(ui::window_layout(Window::main).title);
    // Exactly one name may be found, and it must equal the main window's title, so any localized
    // name line fails this check.
    EXPECT_EQ(names, std::vector<std::string>{title});
}

// The part of a drop-down list that shows its chosen item is wide enough for the longest item
// it may hold: every category, every search kind, a three-digit page number.
TEST_F(MainWindowTest, DropDownListsShowTheirItemsInFull) {
    struct Case {
        std::string_view name;
        std::vector<QString> items;
    };
    std::vector<QString> category_names;
    for (const site::Category& category : site::categories)
        category_names.push_back(qt(category.name));
    // The page cases stand for the widest page numbers the box may show.
    const Case cases[] = {
        {main_controls::category, category_names},
        {main_controls::search_kind, {qt("书名和作者"), qt("书名"), qt("作者")}},
        {main_controls::page, {QStringLiteral("150"), QStringLiteral("999")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* box = control<QComboBox>(c.name);
        ASSERT_NE(box, nullptr);
        // The style option is built from the box itself with all sub-controls, so the style
        // measures the edit field as it would paint it.
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.subControls = QStyle::SC_All;
        // The item's text is drawn a pixel in from each side of this part.
        const int room =
            box->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                .width() -
            2;
        for (const QString& item : c.items) {
            // Each item's drawn width in the box's own font must not exceed the room.
            EXPECT_LE(box->fontMetrics().horizontalAdvance(item), room) << item.toStdString();
        }
    }
}

TEST_F(MainWindowTest, ListColumns) {
    struct Column {
        const char* title;
        int width;
        Qt::Alignment alignment;
    };
    // A width of 0 marks a column that must be hidden. Only the visible columns have their width
    // checked.
    const Column columns[] = {
        {"封面", 0, Qt::AlignLeft},        {"书名", 150, Qt::AlignHCenter},
        {"作者", 150, Qt::AlignHCenter},   {"大小", 100, Qt::AlignHCenter},
        {"发布者", 100, Qt::AlignHCenter}, {"发布时间", 114, Qt::AlignHCenter},
        {"连接前缀", 0, Qt::AlignLeft},    {"连接后缀", 0, Qt::AlignLeft},
    };
    auto* list = control<QTreeWidget>(main_controls::list_view);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->columnCount(), 8);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

    // A row is inserted so that the alignment each new cell gets from insert_row can be checked
    // alongside the header's.
    const int row = ops.insert_row(Window::main, main_controls::list_view);
    for (int column = 0; column < 8; ++column) {
        const auto& expected = columns[column];
        SCOPED_TRACE(expected.title);
        EXPECT_EQ(list->headerItem()->text(column), qt(expected.title));
        EXPECT_EQ(list->isColumnHidden(column), expected.width == 0);
        if (expected.width > 0) {
            EXPECT_EQ(list->columnWidth(column), expected.width);
        }
        // Only the horizontal bits are compared, so any vertical alignment set on the header or
        // cells does not matter.
        const auto horizontal = [](QVariant alignment) {
            return Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask;
        };
        EXPECT_EQ(horizontal(list->headerItem()->data(column, Qt::TextAlignmentRole)),
                  expected.alignment);
        EXPECT_EQ(horizontal(list->topLevelItem(row)->data(column, Qt::TextAlignmentRole)),
                  expected.alignment);
    }
}

TEST_F(MainWindowTest, ProgramWritesToComboBoxesRaiseNoEvent) {
    // Choosing index 6 puts that item's text in the box. Setting the text of another item chooses
    // it, here index 1.
    ops.set_chosen_item(Window::main, main_controls::category, 6);
    EXPECT_EQ(ops.text(Window::main, main_controls::category), gbk("二次元"));
    ops.set_text(Window::main, main_controls::category, gbk("武侠·仙侠"));
    EXPECT_EQ(ops.chosen_item(Window::main, main_controls::category), 1);

    ops.clear_items(Window::main, main_controls::page);
    for (int page = 1; page <= 5; ++page) {
        // add_item returns the new item's index, so page 1 lands at index 0.
        EXPECT_EQ(ops.add_item(Window::main, main_controls::page, text::decimal(page)), page - 1);
    }
    EXPECT_EQ(ops.item_count(Window::main, main_controls::page), 5);
    // Filling the list chooses nothing. Choosing by text "3" finds index 2, and choosing index 4
    // shows "5".
    EXPECT_EQ(ops.chosen_item(Window::main, main_controls::page), -1);
    ops.set_text(Window::main, main_controls::page, "3");
    EXPECT_EQ(ops.chosen_item(Window::main, main_controls::page), 2);
    EXPECT_EQ(ops.text(Window::main, main_controls::page), "3");
    ops.set_chosen_item(Window::main, main_controls::page, 4);
    EXPECT_EQ(ops.text(Window::main, main_controls::page), "5");
    // Index 9 is past the five items, so nothing is left chosen.
    ops.set_chosen_item(Window::main, main_controls::page, 9);
    EXPECT_EQ(ops.chosen_item(Window::main, main_controls::page), -1);
    ops.clear_items(Window::main, main_controls::page);

    // None of the program's writes above raised category_chosen or page_chosen.
    EXPECT_EQ(categories, 0);
    EXPECT_EQ(pages, 0);
}

TEST_F(MainWindowTest, UserChoiceInComboBoxRaisesItsEvent) {
    auto* categories_box = control<QComboBox>(main_controls::category);
    // With nothing chosen, Down picks the first category and raises one category event.
    testing::press_key(categories_box, Qt::Key_Down);
    EXPECT_EQ(categories, 1);
    EXPECT_EQ(ops.chosen_item(Window::main, main_controls::category), 0);

    for (int page = 1; page <= 3; ++page) {
        ops.add_item(Window::main, main_controls::page, text::decimal(page));
    }
    // The program chooses "2", raising no event. The user's Down then moves to "3" and raises one
    // page event, leaving the category count unchanged.
    ops.set_text(Window::main, main_controls::page, "2");
    testing::press_key(control<QComboBox>(main_controls::page), Qt::Key_Down);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(ops.text(Window::main, main_controls::page), "3");
    EXPECT_EQ(categories, 1);
}

TEST_F(MainWindowTest, ButtonsRaiseTheirEvents) {
    struct Button {
        std::string_view name;
        void (MainWindow::*signal)();
    };
    const Button buttons[] = {
        {main_controls::previous_page, &MainWindow::previous_page_clicked},
        {main_controls::next_page, &MainWindow::next_page_clicked},
        {main_controls::search_button, &MainWindow::search_clicked},
        {main_controls::download_button, &MainWindow::download_clicked},
    };
    auto* main = static_cast<MainWindow*>(window);
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.name);
        std::vector<std::string_view> raised;
        for (const auto& other : buttons) {
            // Every button's signal is connected on each round, so a click that raised a wrong
            // signal or an extra one would show in raised.
            QObject::connect(main, other.signal, main,
                             [&raised, &other] { raised.push_back(other.name); });
        }
        control<QPushButton>(button.name)->click();
        EXPECT_EQ(raised, std::vector<std::string_view>{button.name});
        // All handlers are dropped after each round, so the next round starts with none.
        for (const auto& other : buttons) QObject::disconnect(main, other.signal, nullptr, nullptr);
    }
}

// Enter in the search box and Enter or a double click on a row are the buttons' clicks; keys
// and clicks that are not leave both events alone.
TEST_F(MainWindowTest, EnterAndDoubleClickRaiseTheButtonsEvents) {
    fill_list(3);
    auto* main = static_cast<MainWindow*>(window);
    std::vector<std::string> raised;
    QObject::connect(main, &MainWindow::search_clicked, [&raised] { raised.push_back("search"); });
    // The current row is read while download_clicked is raised, which shows that the row is
    // already current when the event arrives.
    QObject::connect(main, &MainWindow::download_clicked, [&] {
        raised.push_back("download " +
                         std::to_string(ops.current_row(Window::main, main_controls::list_view)));
    });
    auto* keyword = control<QLineEdit>(main_controls::keyword);
    auto* list = control<QTreeWidget>(main_controls::list_view);
    struct Case {
        std::string_view what;
        std::function<void()> act;
        std::vector<std::string> raised;
    };
    // The cases run in order and share the list's state. The click on row 1 makes it current for
    // the two Enter cases after it. The double click on row 2 makes that row current before
    // download is raised. Return before any row is current, or a double click on empty space,
    // raises nothing.
    const Case cases[] = {
        {"Return in the search box",
         [&] { testing::press_key(keyword, Qt::Key_Return); },
         {"search"}},
        {"keypad Enter in the search box",
         [&] { testing::press_key(keyword, Qt::Key_Enter); },
         {"search"}},
        {"another key in the search box", [&] { testing::press_key(keyword, Qt::Key_A); }, {}},
        {"Return in the list without a row", [&] { testing::press_key(list, Qt::Key_Return); }, {}},
        {"a click on a row", [&] { click_row(1); }, {}},
        {"Return on the row", [&] { testing::press_key(list, Qt::Key_Return); }, {"download 1"}},
        {"keypad Enter on the row",
         [&] { testing::press_key(list, Qt::Key_Enter); },
         {"download 1"}},
        {"a double click on another row",
         [&] { testing::double_click_row(list, 2); },
         {"download 2"}},
        {"a double click below the rows", [&] { testing::double_click_below_rows(list); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        raised.clear();
        c.act();
        EXPECT_EQ(raised, c.raised);
    }
}

TEST_F(MainWindowTest, ProgramMakingARowCurrentRaisesTheEventOnce) {
    fill_list(3);
    EXPECT_EQ(ops.current_row(Window::main, main_controls::list_view), -1);
    EXPECT_EQ(row_changes, 0);

    // Getting the keyboard focus makes no row current.
    window->activateWindow();
    // Processing events lets the activation take effect before focus is set, so hasFocus can be
    // true.
    QApplication::processEvents();
    ops.set_focus(Window::main, main_controls::list_view);
    ASSERT_TRUE(control<QTreeWidget>(main_controls::list_view)->hasFocus());
    EXPECT_EQ(row_changes, 0);
    EXPECT_FALSE(control<QTreeWidget>(main_controls::list_view)->currentIndex().isValid());

    // Making row 0 current a second time raises no event, so only rows 0 and 2 are seen.
    ops.set_current_row(Window::main, main_controls::list_view, 0);
    ops.set_current_row(Window::main, main_controls::list_view, 0);
    ops.set_current_row(Window::main, main_controls::list_view, 2);
    EXPECT_EQ(rows_seen, (std::vector<int>{0, 2}));
    EXPECT_EQ(ops.current_row(Window::main, main_controls::list_view), 2);

    // Deleting every row clears the current row to -1 without raising the event; the count stays
    // at 2.
    ops.delete_all_rows(Window::main, main_controls::list_view);
    EXPECT_EQ(row_changes, 2);
    EXPECT_EQ(ops.row_count(Window::main, main_controls::list_view), 0);
    EXPECT_EQ(ops.current_row(Window::main, main_controls::list_view), -1);

    // A refilled list has no focused row, so row 0 becomes current anew.
    fill_list(2);
    ops.set_focus(Window::main, main_controls::list_view);
    ops.set_current_row(Window::main, main_controls::list_view, 0);
    EXPECT_EQ(rows_seen, (std::vector<int>{0, 2, 0}));

    // After choosing -1 and the missing row 7 (only two rows exist), the current row reads -1. The
    // count stays at 3, so neither call raised the event.
    ops.set_current_row(Window::main, main_controls::list_view, -1);
    ops.set_current_row(Window::main, main_controls::list_view, 7);
    EXPECT_EQ(ops.current_row(Window::main, main_controls::list_view), -1);
    EXPECT_EQ(row_changes, 3);
}

TEST_F(MainWindowTest, UserMovingTheFocusedRowRaisesTheEventAfterTheSelection) {
    fill_list(3);
    // A click on the row that is already current raises nothing more; only one row 1 is recorded.
    click_row(1);
    EXPECT_EQ(rows_seen, std::vector<int>{1});
    click_row(1);
    EXPECT_EQ(rows_seen, std::vector<int>{1});

    // The arrow key moves the current row from 1 to 2 and raises one event.
    testing::press_key(control<QTreeWidget>(main_controls::list_view), Qt::Key_Down);
    EXPECT_EQ(rows_seen, (std::vector<int>{1, 2}));
}

// A cell's mark is a symbol, a tooltip and an accessible description beside its text; marking
// afresh replaces all three, and kind none takes them away.
TEST_F(MainWindowTest, CellMarksComeAndGoBesideTheText) {
    fill_list(2);
    // Row 0's item is kept to read back the cell's icon, tooltip and description after each mark.
    const QTreeWidgetItem* item = control<QTreeWidget>(main_controls::list_view)->topLevelItem(0);
    // Marks column 1, the column fill_list writes its text into.
    const auto mark = [this](int row, ui::MarkKind kind, std::string_view tooltip,
                             std::string_view description) {
        ops.set_cell_mark(Window::main, main_controls::list_view, row, 1,
                          {kind, gbk(tooltip), gbk(description)});
    };
    struct Step {
        ui::MarkKind kind;
        std::string_view tooltip;
        std::string_view description;
    };
    // The final none step is repeated to show that clearing a cell with no mark leaves it the
    // same.
    const Step steps[] = {
        {ui::MarkKind::check, "已下载：/书/一.zip", "已下载"},
        {ui::MarkKind::half, "未下载完：/书/一.zip (5%)", "未下载完"},
        {ui::MarkKind::none, "", ""},
        {ui::MarkKind::none, "", ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tooltip);
        mark(0, step.kind, step.tooltip, step.description);
        // Marking never changes the cell's text.
        EXPECT_EQ(item->text(1), qt("书0"));
        EXPECT_EQ(item->icon(1).isNull(), step.kind == ui::MarkKind::none);
        EXPECT_EQ(item->toolTip(1), qt(step.tooltip));
        EXPECT_EQ(item->data(1, Qt::AccessibleDescriptionRole).toString(), qt(step.description));
    }
    // The symbol fits the rows as they are: marking a row changes no row's height.
    auto* list = control<QTreeWidget>(main_controls::list_view);
    // doItemsLayout makes the list lay its rows out now, so the rectangles reflect the latest
    // mark. Row 1, left unmarked, gives the height to compare against.
    list->doItemsLayout();
    const int height = list->visualItemRect(list->topLevelItem(1)).height();
    for (const ui::MarkKind kind : {ui::MarkKind::check, ui::MarkKind::half}) {
        mark(0, kind, "x", "x");
        list->doItemsLayout();
        EXPECT_EQ(list->visualItemRect(list->topLevelItem(0)).height(), height);
        EXPECT_EQ(list->visualItemRect(list->topLevelItem(1)).height(), height);
    }
    // The mark is cleared, so the tooltip checked at the end starts empty.
    mark(0, ui::MarkKind::none, "", "");

    // A missing row or column is left alone.
    mark(2, ui::MarkKind::check, "x", "x");
    ops.set_cell_mark(Window::main, main_controls::list_view, 0, 9,
                      {ui::MarkKind::check, "x", "x"});
    EXPECT_EQ(ops.row_count(Window::main, main_controls::list_view), 2);
    EXPECT_TRUE(item->toolTip(1).isEmpty());
}

TEST_F(MainWindowTest, CellsOfMissingRowsAndColumns) {
    fill_list(1);
    // Column 7, the last one, takes text even though it is hidden.
    ops.set_cell(Window::main, main_controls::list_view, 0, 7, "12345");
    EXPECT_EQ(ops.cell(Window::main, main_controls::list_view, 0, 7), "12345");
    EXPECT_EQ(ops.cell(Window::main, main_controls::list_view, 0, 1), gbk("书0"));
    // Writes to row 5 or column 8 are dropped. Reads of missing cells, including row -1, return
    // empty text, and the row count stays at 1.
    ops.set_cell(Window::main, main_controls::list_view, 5, 1, "x");
    ops.set_cell(Window::main, main_controls::list_view, 0, 8, "x");
    EXPECT_EQ(ops.cell(Window::main, main_controls::list_view, -1, 1), "");
    EXPECT_EQ(ops.cell(Window::main, main_controls::list_view, 5, 1), "");
    EXPECT_EQ(ops.row_count(Window::main, main_controls::list_view), 1);
}

// Encodes the image in the named format into memory and returns the bytes. A format that cannot be
// written is reported as a failure and gives empty bytes.
text::Bytes encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return {data.begin(), data.end()};
}

TEST_F(MainWindowTest, PictureBoxShowsImageFilesScaledToFit) {
    // The source image is twice as wide as it is tall, so a fitted picture keeps that 2:1 ratio.
    QImage wide(100, 50, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // A 2×1 GIF: no image writer for GIF comes with Qt.
    const text::Bytes gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x01, 0x00, 0x80, 0x00,
                             0x00, 0xff, 0x00, 0x00, 0xff, 0xff, 0xff, 0x2c, 0x00, 0x00, 0x00, 0x00,
                             0x02, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x0a, 0x00, 0x3b};
    struct Case {
        const char* format;
        text::Bytes bytes;
    };
    const Case cases[] = {{"PNG", encoded(wide, "PNG")},
                          {"JPEG", encoded(wide, "JPEG")},
                          {"BMP", encoded(wide, "BMP")},
                          {"GIF", gif}};
    auto* box = control<QLabel>(main_controls::picture);
    // The room is the label's area inside its frame.
    const QSize room = box->contentsRect().size();
    for (const auto& picture : cases) {
        SCOPED_TRACE(picture.format);
        // The picture is cleared before each case, so the pixmap checked next can only come from
        // that case's bytes.
        ops.set_picture(Window::main, main_controls::picture, {});
        ASSERT_TRUE(box->pixmap().isNull());
        ops.set_picture(Window::main, main_controls::picture, picture.bytes);
        const QSize shown = box->pixmap().size();
        // The picture is scaled to fill the room's width, keeping its ratio. For example, a room
        // 161 pixels wide shows the picture 161 by 80.
        EXPECT_EQ(shown.width(), room.width());
        EXPECT_EQ(shown.height(), room.width() / 2);
    }

    // Bytes that form no image leave the box with no pixmap.
    ops.set_picture(Window::main, main_controls::picture,
                    text::Bytes{'n', 'o', 't', ' ', 'a', 'n'});
    EXPECT_TRUE(box->pixmap().isNull());
}

TEST_F(MainWindowTest, LoadingAnOpenWindowLoadsItAfresh) {
    // A text is changed first so the check after loading shows it was reset.
    ops.set_text(Window::main, main_controls::author, gbk("某人"));
    // Loading an open window builds a new one through the builder, so created becomes 2 and the
    // pointer differs. The author box shows its loaded text again, not the change.
    ops.load_window(Window::main);
    EXPECT_EQ(created, 2);
    ASSERT_NE(ops.window(Window::main), nullptr);
    EXPECT_NE(ops.window(Window::main), window);
    EXPECT_EQ(ops.text(Window::main, main_controls::author), "*");

    // Once destroyed, the window is gone and reading one of its controls gives empty text.
    ops.destroy_window(Window::main);
    EXPECT_EQ(ops.window(Window::main), nullptr);
    EXPECT_EQ(ops.text(Window::main, main_controls::author), "");
}

TEST_F(MainWindowTest, ProgramRunsUntilItsLastWindowCloses) {
    // The second window is built from a bare layout, and its close query always refuses, so only
    // destroy_window can remove it.
    ui::WindowLayout second_layout;
    second_layout.width = 200;
    second_layout.height = 100;
    ops.set_window_builder(Window::download, [&second_layout] {
        auto* second = new ProgramWindow(second_layout);
        second->set_close_query([] { return false; });
        return second;
    });
    ops.load_window(Window::download);

    bool second_open_after_main_closed = false;
    bool close_refused = false;
    // The timers fire inside the event loop. The first closes the main window. On the next turn
    // the second window must still be open, its close is refused, and it is destroyed. The loop
    // should then end with code 0, since no window is left.
    QTimer::singleShot(0, [&] {
        window->close();
        QTimer::singleShot(0, [&] {
            second_open_after_main_closed = ops.window(Window::download) != nullptr;
            if (!second_open_after_main_closed) return;
            ops.window(Window::download)->close();
            close_refused = ops.window(Window::download) != nullptr;
            ops.destroy_window(Window::download);
        });
    });
    // Only a guard against a loop that never ends; the loop normally ends at once.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QApplication::exit(1); });
    guard.start(30000);
    // Code 0 comes from the last window going away; the guard's timeout would end the loop with 1
    // instead.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(second_open_after_main_closed);
    EXPECT_TRUE(close_refused);
    EXPECT_EQ(ops.window(Window::main), nullptr);
    EXPECT_EQ(ops.window(Window::download), nullptr);
}

// The boxes the real desktop shows, made but not shown: no test waits on a modal dialog.
TEST(MessageBoxTest, StylesGiveTheirIconAndButtons) {
    struct Case {
        int style;
        QMessageBox::Icon icon;
        std::vector<QString> buttons;
    };
    // style_ok has no icon, style_information has the information icon, and only style_ok_cancel
    // adds Cancel.
    const Case cases[] = {
        {ui::style_ok, QMessageBox::NoIcon, {qt("确定")}},
        {ui::style_information, QMessageBox::Information, {qt("确定")}},
        {ui::style_ok_cancel, QMessageBox::NoIcon, {qt("确定"), qt("取消")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const auto box =
            make_message_box(gbk("网站有新版本1.08可用是否前往更新？"), c.style, gbk("提示"));
        EXPECT_EQ(box->windowTitle(), qt("提示"));
        EXPECT_EQ(box->text(), qt("网站有新版本1.08可用是否前往更新？"));
        EXPECT_EQ(box->icon(), c.icon);
        // The box must block the whole program while it is open.
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        std::vector<QString> buttons;
        // Only the OK and Cancel buttons are looked for, in that order. Neither may carry an icon.
        for (const QMessageBox::StandardButton kind : {QMessageBox::Ok, QMessageBox::Cancel}) {
            if (QAbstractButton* button = box->button(kind)) {
                buttons.push_back(button->text());
                EXPECT_TRUE(button->icon().isNull());
            }
        }
        EXPECT_EQ(buttons, c.buttons);
        // A box closed without a click: Cancel where there is one, else OK.
        EXPECT_EQ(message_box_answer(*box, c.style),
                  c.style == ui::style_ok_cancel ? ui::answer_cancel : ui::answer_ok);
        // A click on OK makes the answer OK whatever the style.
        box->button(QMessageBox::Ok)->click();
        EXPECT_EQ(message_box_answer(*box, c.style), ui::answer_ok);
    }
}

// A box with a short text is still wide enough for its title beside the title bar's buttons.
TEST(MessageBoxTest, ShortTextLeavesRoomForTheTitle) {
    const auto box = make_message_box(gbk("下载完成!"), ui::style_information, gbk("提示"));
    // Showing the box and processing events lets it settle its size before the width is read.
    box->show();
    QApplication::processEvents();
    EXPECT_GE(box->width(), 200);
    box->hide();
}

TEST(EndProgramTest, RunsTheExitCleanUpThenEndsWithTheCode) {
    // The threadsafe style runs the exiting statement in a fresh run of the test binary, not in a
    // fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must end with code 3 and print the clean-up line to stderr, which shows the
    // clean-up runs before the program ends.
    EXPECT_EXIT(
        {
            QtWindowOperations ops;
            ops.set_exit_cleanup([] { std::fputs("clean-up ran\n", stderr); });
            ops.end_program(3);
        },
        ::testing::ExitedWithCode(3), "clean-up ran");
}

TEST(MainWindowCreatedTest, ChecksTheVersionThenChoosesTheFirstSearchKindOnly) {
    testing::RecordingWindowOperations ops;
    net::Session session(ops.pending_messages_waiter());
    std::vector<int> kinds_while_checking;
    // Whenever pending messages are processed during start-up, the item chosen in that box at that
    // moment is recorded, so choices made during the version check would show.
    ops.on_pending_messages([&] {
        kinds_while_checking.push_back(ops.chosen_item(Window::main, "组合框_搜索自定义"));
    });
    MainWindowEvents events(ops, session,
                            {"http://127.0.0.1:1", "http://127.0.0.1:1/releases", program_version});
    events.main_window_created();
    // Nothing listens on port 1: the network message, and start-up goes on.
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    EXPECT_EQ(ops.message_boxes()[0].text, "请检查网络连接是否正常");
    // No search kind was chosen while the check ran; the first kind is chosen only after it.
    for (const int kind : kinds_while_checking) EXPECT_EQ(kind, -1);
    EXPECT_EQ(ops.chosen_item(Window::main, main_controls::search_kind), 0);
    EXPECT_EQ(ops.text_of(main_controls::search_kind), "书名和作者");
    // Start-up chooses no category and adds no pages.
    EXPECT_EQ(ops.chosen_item(Window::main, main_controls::category), -1);
    EXPECT_EQ(ops.item_count(Window::main, main_controls::page), 0);
    EXPECT_EQ(ops.text_of(main_controls::title), "*");
}

// The tests of the catalogue run against the recording operations; these are the rules they
// rely on being the same as the real windows'.
TEST(RecordingWindowOperationsTest, FollowsTheRulesOfTheRealWindows) {
    testing::RecordingWindowOperations ops;
    std::vector<int> rows_seen;
    // Records the current row read back while each change event is raised, as the fixture does for
    // the real window.
    ops.on_current_row_changed(
        [&] { rows_seen.push_back(ops.current_row(Window::main, main_controls::list_view)); });

    ops.add_row(main_controls::list_view, {"", "书0"});
    ops.add_row(main_controls::list_view, {"", "书1"});
    // The same steps as the real window's test: repeating row 0 raises nothing, and rows 0, 1 and
    // then 0 of the refilled list are seen.
    ops.set_current_row(Window::main, main_controls::list_view, 0);
    ops.set_current_row(Window::main, main_controls::list_view, 0);
    ops.set_current_row(Window::main, main_controls::list_view, 1);
    ops.delete_all_rows(Window::main, main_controls::list_view);
    ops.add_row(main_controls::list_view, {"", "书"});
    ops.set_current_row(Window::main, main_controls::list_view, 0);
    EXPECT_EQ(rows_seen, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(ops.current_row_change_count(), 3);
    // A missing row reads as empty text, as it does in the real list.
    EXPECT_EQ(ops.cell(Window::main, main_controls::list_view, 4, 1), "");

    for (const char* page : {"1", "2", "3"}) ops.add_item(Window::main, main_controls::page, page);
    EXPECT_EQ(ops.chosen_item(Window::main, main_controls::page), -1);
    ops.set_text(Window::main, main_controls::page, "2");
    EXPECT_EQ(ops.chosen_item(Window::main, main_controls::page), 1);
    // A text matching no item leaves nothing chosen, and the text reads empty.
    ops.set_text(Window::main, main_controls::page, "9");
    EXPECT_EQ(ops.chosen_item(Window::main, main_controls::page), -1);
    EXPECT_EQ(ops.text(Window::main, main_controls::page), "");

    // Two cancel answers are queued for the boxes that follow. Yet the information box answers OK,
    // and so does the third box, although it has a Cancel button.
    ops.answer_message_boxes({ui::answer_cancel, ui::answer_cancel});
    EXPECT_EQ(ops.message_box(gbk("提问"), ui::style_ok_cancel, gbk("提示")), ui::answer_cancel);
    EXPECT_EQ(ops.message_box(gbk("知道了"), ui::style_information), ui::answer_ok);
    EXPECT_EQ(ops.message_box(gbk("再问"), ui::style_ok_cancel), ui::answer_ok);
    ASSERT_EQ(ops.message_boxes().size(), 3u);
    // A box shown without a title gets the default title recorded here, and a given title is kept
    // as it is.
    EXPECT_EQ(ops.message_boxes()[1].title, "信息：");
    EXPECT_EQ(ops.message_boxes()[0].title, "提示");
}

TEST(RecordingWindowOperationsTest, UnknownControlFailsTheTest) {
    testing::RecordingWindowOperations ops;
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(&failures);
        ops.set_text(Window::main, "编辑框_做者", "x");
        ops.add_item(Window::main, main_controls::author, "x");
    }
    // Each call produced exactly one failure, and its message names the control involved.
    ASSERT_EQ(failures.size(), 2);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("编辑框_做者"),
              std::string::npos);
    EXPECT_NE(std::string(failures.GetTestPartResult(1).message()).find(main_controls::author),
              std::string::npos);
}

// Qt's own dialogs speak the program's language, here the folder dialog's texts.
TEST(QtTextsTest, FolderDialogInChinese) {
    // Installs Qt's Chinese texts on the running application; the test stops if they cannot be
    // loaded.
    ASSERT_TRUE(use_chinese_qt_texts(*QCoreApplication::instance()));
    QFileDialog dialog(nullptr, qt("选择存放位置"));
    // The non-native dialog uses Qt's own widgets, whose labels come from the installed
    // translation.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    EXPECT_EQ(dialog.labelText(QFileDialog::LookIn), qt("查找范围："));
    EXPECT_EQ(dialog.labelText(QFileDialog::Reject), qt("取消"));
}

}  // namespace
}  // namespace lorevane::app
