#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <memory>

#include "app/main_window.h"
#include "app/main_window_events.h"
#include "app/qt_window_operations.h"
#include "demo/demo_site.h"
#include "demo/site_catalogue.h"
#include "ui/pending_messages.h"

// The real main window on the demo site: a user's choices reach the catalogue and its results
// reach the controls.
namespace lorevane::app {
namespace {

QString qt(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

void press_down(QWidget* target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

TEST(ProgramTest, ChoosingACategoryAndAPageShowsItsNovelsAndTheFirstOnesDetails) {
    int argc = 1;
    char name[] = "program_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    demo::DemoSite site;
    ASSERT_TRUE(site.start(0));
    QtWindowOperations windows;
    MainWindowEvents events(windows, {site.base_url(), {}, 1.07});
    windows.set_window_builder(ui::Window::main, [&events] {
        auto* window = new MainWindow;
        route_events(*window, events);
        return window;
    });
    ui::set_pending_messages_hook([&windows] { windows.process_pending_messages(); });
    windows.load_window(ui::Window::main);
    ProgramWindow* window = windows.window(ui::Window::main);
    ASSERT_NE(window, nullptr);

    auto* categories = qobject_cast<QComboBox*>(window->control("组合框_小说类别"));
    auto* pages = qobject_cast<QComboBox*>(window->control("组合框_获取页码"));
    auto* list = qobject_cast<QTreeWidget*>(window->control("超级列表框1"));
    auto* picture = qobject_cast<QLabel*>(window->control("图片框1"));
    ASSERT_TRUE(categories && pages && list && picture);

    press_down(categories);  // 都市·娱乐
    EXPECT_EQ(categories->currentText(), qt("都市·娱乐"));
    EXPECT_EQ(pages->count(), 150);

    press_down(pages);  // page 1
    QApplication::processEvents();
    ASSERT_EQ(list->topLevelItemCount(), 15);
    const demo::Novel first = *demo::novel_at(*demo::find_category(23), 0);
    EXPECT_EQ(list->topLevelItem(0)->text(1), qt(first.title));
    EXPECT_EQ(list->topLevelItem(14)->text(1),
              qt(demo::novel_at(*demo::find_category(23), 14)->title));
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->control("编辑框_小说书名"))->text(),
              qt(first.title));
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->control("编辑框_作者"))->text(), qt(first.author));
    EXPECT_FALSE(qobject_cast<QPlainTextEdit*>(window->control("编辑框_简介"))
                     ->toPlainText()
                     .contains("&nbsp;"));
    EXPECT_FALSE(picture->pixmap().isNull());

    // The fourth novel's post page has no cover: the built-in placeholder shows instead.
    ASSERT_EQ(demo::novel_at(*demo::find_category(23), 3)->cover, demo::CoverShape::none);
    windows.set_current_row(ui::Window::main, "超级列表框1", 3);
    QApplication::processEvents();
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->control("编辑框_小说书名"))->text(),
              list->topLevelItem(3)->text(1));
    EXPECT_FALSE(picture->pixmap().isNull());

    ui::set_pending_messages_hook({});
    windows.destroy_window(ui::Window::main);
}

}  // namespace
}  // namespace lorevane::app
