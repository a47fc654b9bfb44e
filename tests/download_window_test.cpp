#include "app/download_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/main_window_events.h"
#include "app/qt_text.h"
#include "app/qt_window_operations.h"
#include "demo/demo_site.h"
#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"
#include "download/download_handlers.h"
#include "history/history.h"
#include "net/session.h"
#include "program_version.h"
#include "settings/user_folders.h"
#include "support/qt_input.h"
#include "support/scripted_desktop.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

// A download through the real windows under the offscreen platform: the main window's
// download button, the download window with its folder dialog, bar and message box, and the
// history's record of it.
namespace lorevane::app {
namespace {

using testing::read_file;
using ui::Window;
namespace names = ui::download_controls;

// Lets the program's events run until the download window's download has ended on its worker.
void wait_for_download(const download::DownloadHandlers& downloads) {
    const QDeadlineTimer deadline(std::chrono::seconds(20));
    while (downloads.running() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

const auto qt = from_utf8;

TEST(DownloadWindowTest, EveryControlAtItsPlaceWithItsText) {
    int argc = 1;
    char name[] = "download_window_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QtWindowOperations windows;
    windows.set_window_builder(Window::download, [] { return new DownloadWindow; });
    windows.load_window(Window::download);
    ProgramWindow* window = windows.window(Window::download);
    ASSERT_NE(window, nullptr);
    const ui::WindowLayout& layout = ui::window_layout(Window::download);
    EXPECT_EQ(window->windowTitle(), qt(layout.title));
    EXPECT_EQ(window->pos(), QPoint(layout.left, layout.top));
    EXPECT_EQ(window->frameGeometry().size(), QSize(layout.width, layout.height));
    EXPECT_FALSE(window->isModal());

    EXPECT_EQ(std::ssize(window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)),
              std::ssize(layout.controls));
    for (const ui::ControlLayout& expected : layout.controls) {
        SCOPED_TRACE(expected.name);
        QWidget* control = window->control(expected.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(),
                  QRect(expected.left, expected.top, expected.width, expected.height));
        if (expected.kind != ui::ControlKind::progress_bar) {
            EXPECT_EQ(windows.text(Window::download, expected.name), text::gbk(expected.text));
        }
    }
    auto* bar = qobject_cast<QProgressBar*>(window->control(names::progress));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(settings::default_download_folder().ends_with("/Lorevane目录"));
    windows.destroy_window(Window::download);
}

TEST(DownloadWindowTest, DownloadsAndResumesThroughTheRealWindows) {
    int argc = 1;
    char name[] = "download_window_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    demo::DemoSite site;
    ASSERT_TRUE(site.start(0));
    testing::TempFolder home;
    testing::TempFolder chosen;
    QtWindowOperations windows;
    testing::ScriptedDesktop desktop;
    windows.set_desktop(desktop);
    net::Session session([&windows] {
        windows.process_pending_messages();
        return true;
    });
    download::DownloadHandlers downloads(windows, session, site.base_url(),
                                         text::gbk(home.file("Lorevane目录")));
    std::ostringstream diagnostics;
    const auto history = history::History::open(
        home.file("history.sqlite3"),
        [&diagnostics](const std::string& line) { diagnostics << line << '\n'; });
    downloads.set_history(history.get());
    // The title cell's tooltip of a row of the main window's list; empty without a mark.
    const auto tooltip_of = [&windows](int row) {
        auto* list = qobject_cast<QTreeWidget*>(
            windows.window(Window::main)->control(ui::main_controls::list_view));
        return list->topLevelItem(row)->toolTip(1);
    };
    const auto record_of = [&](const demo::Novel& novel) {
        return history->record(site.base_url(), std::to_string(novel.id))
            .value_or(history::Record{});
    };
    MainWindowEvents events(windows, session,
                            {site.base_url(), site.base_url() + "/releases", program_version},
                            &downloads, history.get());
    windows.set_window_builder(Window::main, [&events] {
        auto* window = new MainWindow;
        route_events(*window, events);
        return window;
    });
    windows.set_window_builder(Window::download, [&downloads] {
        auto* window = new DownloadWindow;
        route_events(*window, downloads);
        return window;
    });
    windows.load_window(Window::main);
    ProgramWindow* main_window = windows.window(Window::main);
    ASSERT_NE(main_window, nullptr);

    windows.set_chosen_item(Window::main, ui::main_controls::category, 0);
    events.catalogue().category_selected();
    windows.set_chosen_item(Window::main, ui::main_controls::page, 0);
    events.catalogue().page_selected();
    ASSERT_GE(windows.row_count(Window::main, ui::main_controls::list_view), 2);
    const demo::Novel first = *demo::novel_at(*demo::find_category(23), 0);
    const demo::Novel second = *demo::novel_at(*demo::find_category(23), 1);

    // The first novel: a new file in the folder chosen in the dialog.
    qobject_cast<QPushButton*>(main_window->control(ui::main_controls::download_button))->click();
    ProgramWindow* window = windows.window(Window::download);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), qt(first.title));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(window->control(names::address))
                    ->text()
                    .endsWith(qt(first.title + ".zip")));

    desktop.answer_folder_dialogs({chosen.path()});
    qobject_cast<QPushButton*>(window->control(names::browse))->click();
    EXPECT_EQ(desktop.folder_dialog_titles(), std::vector<std::string>{"选择存放位置"});
    EXPECT_EQ(qobject_cast<QLineEdit*>(window->control(names::folder))->text(), qt(chosen.path()));

    qobject_cast<QPushButton*>(window->control(names::download))->click();
    wait_for_download(downloads);
    ASSERT_EQ(desktop.message_boxes().size(), 1U);
    EXPECT_EQ(desktop.message_boxes()[0].text, "下载完成!");
    EXPECT_EQ(desktop.message_boxes()[0].title, "提示");
    EXPECT_EQ(windows.window(Window::download), nullptr);
    EXPECT_TRUE(read_file(chosen.file(first.title + ".zip")) == demo::novel_archive(first));
    history::Record record = record_of(first);
    EXPECT_EQ(record.state, history::State::complete);
    EXPECT_EQ(record.site, site.base_url());
    EXPECT_EQ(record.title, text::gbk(first.title));
    EXPECT_EQ(record.path, text::gbk(chosen.file(first.title + ".zip")));
    EXPECT_EQ(record.bytes, static_cast<std::int64_t>(demo::novel_archive(first).size()));
    // The list's marks follow the download's end without a new listing.
    EXPECT_EQ(tooltip_of(0), qt("已下载：" + chosen.file(first.title + ".zip")));
    EXPECT_EQ(tooltip_of(1), "");

    // The second novel, opened by a double click on its row: a partial file from an earlier
    // attempt is resumed, and the bar starts from its share.
    const std::string archive = demo::novel_archive(second);
    testing::write_file(chosen.file(second.title + ".zip"), archive.substr(0, archive.size() / 2));
    auto* list = qobject_cast<QTreeWidget*>(main_window->control(ui::main_controls::list_view));
    testing::double_click_row(list, 1);
    window = windows.window(Window::download);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), qt(second.title));
    qobject_cast<QLineEdit*>(window->control(names::folder))->setText(qt(chosen.path()));
    std::vector<int> positions;
    std::vector<Qt::CursorShape> cursors;
    QObject::connect(qobject_cast<QProgressBar*>(window->control(names::progress)),
                     &QProgressBar::valueChanged, [&positions, &cursors](int value) {
                         positions.push_back(value);
                         const QCursor* cursor = QApplication::overrideCursor();
                         cursors.push_back(cursor == nullptr ? Qt::ArrowCursor : cursor->shape());
                     });
    qobject_cast<QPushButton*>(window->control(names::download))->click();
    wait_for_download(downloads);
    ASSERT_EQ(desktop.message_boxes().size(), 2U);
    EXPECT_EQ(desktop.message_boxes()[1].text, "下载完成!");
    EXPECT_TRUE(read_file(chosen.file(second.title + ".zip")) == archive);
    record = record_of(second);
    EXPECT_EQ(record.state, history::State::complete);
    EXPECT_EQ(record.bytes, static_cast<std::int64_t>(archive.size()));
    EXPECT_EQ(record.full_size, static_cast<std::int64_t>(archive.size()));
    EXPECT_EQ(tooltip_of(1), qt("已下载：" + chosen.file(second.title + ".zip")));
    EXPECT_EQ(diagnostics.str(), "");
    ASSERT_FALSE(positions.empty());
    EXPECT_GE(positions.front(), 50);
    EXPECT_EQ(positions.back(), 100);
    // The busy cursor shows while the download runs, and goes when it is done.
    for (const Qt::CursorShape shape : cursors) EXPECT_EQ(shape, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Enter on the selected row opens its download window as the button does.
    testing::press_key(list, Qt::Key_Return);
    window = windows.window(Window::download);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), qt(second.title));
    windows.destroy_window(Window::download);

    // Opens the row's download window aimed at the chosen folder, maybe at another address,
    // clicks its 下载 and gives the message it ended with.
    const auto download_row = [&](int row, const std::string& address = {}) {
        testing::double_click_row(list, row);
        ProgramWindow* opened = windows.window(Window::download);
        if (opened == nullptr) return std::string("no window");
        qobject_cast<QLineEdit*>(opened->control(names::folder))->setText(qt(chosen.path()));
        if (!address.empty())
            qobject_cast<QLineEdit*>(opened->control(names::address))->setText(qt(address));
        const std::size_t before = desktop.message_boxes().size();
        qobject_cast<QPushButton*>(opened->control(names::download))->click();
        wait_for_download(downloads);
        EXPECT_EQ(windows.window(Window::download), nullptr);
        if (desktop.message_boxes().size() != before + 1) return std::string("no message");
        EXPECT_EQ(desktop.message_boxes().back().title, "提示");
        return desktop.message_boxes().back().text;
    };
    // A file begun from an archive that the site has replaced since, unknown to the history:
    // what the resume makes of it does not read through, so the download failed; the next one
    // fetches the new archive whole.
    const demo::Novel third = *demo::novel_at(*demo::find_category(23), 2);
    const std::string old_archive = demo::novel_archive(third, 1);
    testing::write_file(chosen.file(third.title + ".zip"),
                        old_archive.substr(0, old_archive.size() / 2));
    site.set_archive_edition(2);
    EXPECT_EQ(download_row(2), "下载失败!");
    EXPECT_EQ(record_of(third).state, history::State::damaged);
    EXPECT_EQ(download_row(2), "下载完成!");
    EXPECT_TRUE(read_file(chosen.file(third.title + ".zip")) == demo::novel_archive(third, 2));
    // A transfer that breaks off says so as well.
    testing::ScriptedServer cut;
    cut.add_reply(testing::http_reply("HTTP/1.1 200 OK", {"Content-Length: 100000"},
                                      "PK\x03\x04 the first bytes"));
    EXPECT_EQ(download_row(3, cut.url("/cut.zip")), "下载失败!");

    windows.destroy_window(Window::main);
}

constexpr std::string_view held_bytes = "PK\x03\x04 the first bytes of the archive";

// The download window alone, downloading from a server that sends the first bytes and then
// holds the connection; the window is closed while the transfer waits. Returns only if the
// program was not ended.
void close_during_transfer(const std::string& folder) {
    int argc = 1;
    char name[] = "download_window_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    testing::ScriptedServer server;
    server.add_reply({"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(held_bytes),
                      testing::Reply::After::hold});
    QtWindowOperations windows;
    net::Session session;
    download::DownloadHandlers downloads(windows, session, "", text::gbk(folder + "/fixed"));
    // The program ends without closing the history: what was written stays all the same.
    const auto history = history::History::open(folder + "/history.sqlite3", {});
    downloads.set_history(history.get());
    windows.set_window_builder(Window::download, [&downloads] {
        auto* window = new DownloadWindow;
        route_events(*window, downloads);
        return window;
    });
    windows.set_exit_cleanup([] { std::fputs("clean-up ran\n", stderr); });
    windows.load_window(Window::download);
    windows.set_title(Window::download, "novel");
    windows.set_text(Window::download, names::address, server.url("/novel.zip"));
    windows.set_text(Window::download, names::folder, folder);

    QTimer close_when_waiting;
    QObject::connect(&close_when_waiting, &QTimer::timeout, [&] {
        std::error_code unknown;
        if (std::filesystem::file_size(folder + "/novel.zip", unknown) != held_bytes.size()) return;
        close_when_waiting.stop();
        windows.window(Window::download)->close();
        // The close is refused: the window stays until the transfer has seen the stop.
        if (windows.window(Window::download) == nullptr) std::_Exit(2);
    });
    close_when_waiting.start(10);
    qobject_cast<QPushButton*>(windows.window(Window::download)->control(names::download))->click();
    // The program ends from within the loop once the stopped download has recorded its bytes.
    QApplication::exec();
}

TEST(DownloadWindowCloseTest, ClosingDuringATransferEndsTheProgramAndKeepsThePartialFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The same folder in this process and in the one the death test runs in.
    const std::string folder = ::testing::TempDir() + "lorevane-download-window-close";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    EXPECT_EXIT(close_during_transfer(folder), ::testing::ExitedWithCode(0), "clean-up ran");
    EXPECT_EQ(read_file(folder + "/novel.zip"), held_bytes);
    const std::vector<history::Record> records =
        history::History::open(folder + "/history.sqlite3", {})
            ->records()
            .value_or(std::vector<history::Record>());
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].state, history::State::partial);
    EXPECT_EQ(records[0].path, text::gbk(folder + "/novel.zip"));
    EXPECT_EQ(records[0].bytes, static_cast<std::int64_t>(held_bytes.size()));
    EXPECT_EQ(records[0].full_size, 100000);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lorevane::app
