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
#include "demo/site_catalogue.h"
#include "support/demo_site_environment.h"
#include "ui/categories.h"
#include "ui/control_names.h"
#include "ui/pending_messages.h"

// The real main window on the demo site: a user's choices reach the catalogue and its results
// reach the controls.
namespace lorevane::app {
namespace {

namespace main_controls = ui::main_controls;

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

    QtWindowOperations windows;
    MainWindowEvents events(windows, {testing::demo_site().base_url(), {}, 1.07});
    windows.set_window_builder(ui::Window::main, [&events] {
        auto* window = new MainWindow;
        route_events(*window, events);
        return window;
    });
    ui::set_pending_messages_hook([&windows] { windows.process_pending_messages(); });
    windows.load_window(ui::Window::main);
    ProgramWindow* window = windows.window(ui::Window::main);
    ASSERT_NE(window, nullptr);

    auto* categories = qobject_cast<QComboBox*>(window->control(main_controls::category));
    auto* pages = qobject_cast<QComboBox*>(window->control(main_controls::page));
    auto* list = qobject_cast<QTreeWidget*>(window->control(main_controls::list_view));
    auto* picture = qobject_cast<QLabel*>(window->control(main_controls::picture));
    ASSERT_TRUE(categories && pages && list && picture);

    press_down(categories);  // the first category
    EXPECT_EQ(categories->currentText(), qt(ui::categories[0].name));
    EXPECT_EQ(pages->count(), 150);

    press_down(pages);  // page 1
    QApplication::processEvents();
    ASSERT_EQ(list->topLevelItemCount(), 15);
    const demo::Novel first = *demo::novel_at(*demo::find_category(23), 0);
    EXPECT_EQ(list->topLevelItem(0)->text(1), qt(first.title));
    EXPECT_EQ(list->topLevelItem(14)->text(1),
              qt(demo::novel_at(*demo::find_category(23), 14)->title));
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->control(main_controls::title))->text(),
              qt(first.title));
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->control(main_controls::author))->text(),
              qt(first.author));
    EXPECT_FALSE(qobject_cast<QPlainTextEdit*>(window->control(main_controls::synopsis))
                     ->toPlainText()
                     .contains("&nbsp;"));
    EXPECT_FALSE(picture->pixmap().isNull());

    // The fourth novel's post page has no cover: the built-in placeholder shows instead.
    ASSERT_EQ(demo::novel_at(*demo::find_category(23), 3)->cover, demo::CoverShape::none);
    windows.set_current_row(ui::Window::main, main_controls::list_view, 3);
    QApplication::processEvents();
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->control(main_controls::title))->text(),
              list->topLevelItem(3)->text(1));
    EXPECT_FALSE(picture->pixmap().isNull());

    ui::set_pending_messages_hook({});
    windows.destroy_window(ui::Window::main);
}

}  // namespace
}  // namespace lorevane::app
