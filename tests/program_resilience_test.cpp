// The program against a site that misbehaves and in a process that runs short: the window stays
// alive while a fetch waits, closing it ends the program at once, and a handler that runs out of
// memory ends quietly.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "app/main_window.h"
#include "app/main_window_events.h"
#include "app/program.h"
#include "app/qt_text.h"
#include "app/qt_window_operations.h"
#include "demo/site_catalogue.h"
#include "demo/site_pages.h"
#include "net/session.h"
#include "program_version.h"
#include "support/demo_site_environment.h"
#include "support/hostile_listing.h"
#include "support/qt_input.h"
#include "support/recording_window_operations.h"
#include "support/scripted_desktop.h"
#include "support/scripted_server.h"
#include "ui/control_names.h"

namespace lorevane::app {
namespace {

const auto qt = from_utf8;

// The real main window with its events routed, as the program has it, on the site at `base_url`;
// the version page is the demo site's, which lists nothing newer, and dialogs are scripted.
class MainWindowOnSite {
  public:
    explicit MainWindowOnSite(std::string base_url)
        : events_(windows, session_,
                  {std::move(base_url), testing::demo_site().base_url() + "/releases",
                   program_version}) {
        windows.set_desktop(desktop);
        windows.set_window_builder(ui::Window::main, [this] {
            auto* window = new MainWindow;
            route_events(*window, events_);
            return window;
        });
        windows.load_window(ui::Window::main);
    }
    ~MainWindowOnSite() { windows.destroy_window(ui::Window::main); }
    MainWindowOnSite(const MainWindowOnSite&) = delete;
    MainWindowOnSite& operator=(const MainWindowOnSite&) = delete;

    testing::ScriptedDesktop desktop;
    QtWindowOperations windows;
    net::Session& session() { return session_; }

  private:
    net::Session session_{[this] {
        windows.process_pending_messages();
        return true;
    }};
    MainWindowEvents events_;
};

// The whole program on `site`, its update page one that lists no version.
int run_program_for_test(const testing::ScriptedServer& site) {
    int argc = 1;
    char name[] = "program_test";
    char* argv[] = {name, nullptr};
    testing::ScriptedServer update_page;
    update_page.set_handler([](const std::string&) {
        return testing::http_reply("HTTP/1.1 200 OK", {}, "<html></html>");
    });
    return run_program(argc, argv, {site.url(""), update_page.url("/releases"), program_version});
}

// A listing that comes a byte at a time, far slower than any page should.
testing::Reply trickled_listing() {
    using namespace std::chrono_literals;
    return testing::trickle("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "<", 100000,
                            100ms);
}

TEST(ProgramTest, TheWindowRepaintsAndTimersRunWhileAFetchWaits) {
    using namespace std::chrono_literals;
    int argc = 1;
    char name[] = "program_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    testing::ScriptedServer site;
    site.add_reply(
        testing::trickle("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", "<", 12, 100ms));
    MainWindowOnSite program(site.url(""));
    QtWindowOperations& windows = program.windows;
    ProgramWindow* window = windows.window(ui::Window::main);
    ASSERT_NE(window, nullptr);
    QWidget* list = window->control(ui::main_controls::list_view);

    // Counts the list's repaints; every tick of the timer asks for one.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    list->installEventFilter(&counter);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        list->update();
    });
    timer.start(50);

    testing::press_key(qobject_cast<QComboBox*>(window->control(ui::main_controls::category)),
                       Qt::Key_Down);
    timer.stop();
    // About 1.2 s went by inside the category's fetch.
    EXPECT_GE(ticks, 10);
    EXPECT_GE(counter.paints, 5);
    list->removeEventFilter(&counter);
}

// On a site that cannot be reached, every choice of the user says so once: a category choice
// in the real window runs no page load of its own.
TEST(ProgramTest, EachActionOnAnUnreachableSiteSaysSoOnce) {
    int argc = 1;
    char name[] = "program_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    MainWindowOnSite program("http://127.0.0.1:" + std::to_string(testing::closed_port()));
    QtWindowOperations& windows = program.windows;
    ProgramWindow* window = windows.window(ui::Window::main);
    ASSERT_NE(window, nullptr);
    const auto control = [window](std::string_view control_name) {
        return window->control(control_name);
    };
    ASSERT_TRUE(program.desktop.message_boxes().empty());

    testing::press_key(control(ui::main_controls::category), Qt::Key_Down);
    EXPECT_EQ(program.desktop.message_boxes().size(), 1u);
    for (const char* page : {"1", "2", "3"})
        windows.add_item(ui::Window::main, ui::main_controls::page, page);
    windows.set_text(ui::Window::main, ui::main_controls::page, "1");
    testing::press_key(control(ui::main_controls::page), Qt::Key_Down);
    EXPECT_EQ(program.desktop.message_boxes().size(), 2u);
    qobject_cast<QPushButton*>(control(ui::main_controls::next_page))->click();
    EXPECT_EQ(program.desktop.message_boxes().size(), 3u);
    windows.set_text(ui::Window::main, ui::main_controls::keyword, "x");
    qobject_cast<QPushButton*>(control(ui::main_controls::search_button))->click();
    ASSERT_EQ(program.desktop.message_boxes().size(), 4u);
    for (const testing::MessageBoxRecord& shown : program.desktop.message_boxes()) {
        EXPECT_EQ(shown.text, "请检查网络连接是否正常");
        EXPECT_EQ(shown.style, ui::style_ok);
    }
}

// Calls `act` once with the main window, as soon as its controls exist: on a busy machine the
// program's start takes longer than any fixed wait. Runs inside the program's application
// object.
void once_main_window_is_built(void (*act)(QWidget* top)) {
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->findChild<QTreeWidget*>(qt(ui::main_controls::list_view)) == nullptr) continue;
            poll->stop();
            act(top);
            return;
        }
    });
    poll->start(20);
}

// Closing the main window while a listing trickles in ends the whole program at once, with 0.
// The program ends for good, so it runs in a child of its own.
TEST(ProgramDeathTest, ClosingTheWindowDuringATrickleEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    static Clock::time_point closed_at;
    static testing::ScriptedServer* site = nullptr;
    const auto run_and_close = [] {
        testing::ScriptedServer server;
        server.add_reply(trickled_listing());
        site = &server;
        // Runs inside the program's application object, as soon as it exists.
        qAddPreRoutine([] {
            once_main_window_is_built([](QWidget* top) {
                auto* box = top->findChild<QComboBox*>(qt(ui::main_controls::category));
                QTimer::singleShot(500ms, top, [top] {
                    closed_at = Clock::now();
                    top->close();
                });
                box->setCurrentIndex(0);
                emit box->activated(0);
            });
        });
        const int code = run_program_for_test(*site);
        const bool prompt = Clock::now() - closed_at < 1s;
        std::_Exit(code == 0 && prompt && site->requests().size() == 1 ? 0 : 1);
    };
    EXPECT_EXIT(run_and_close(), ::testing::ExitedWithCode(0), "");
}

// A listing of 16 MiB whose entries never end, then the real novels of page 1 of category 23:
// the listing pattern takes far longer over it than window messages may wait.
std::string hostile_listing(const std::string& base_url) {
    constexpr std::size_t hostile_bytes = 16 * 1024 * 1024 - 256 * 1024;
    return testing::hostile_text(base_url, testing::HostileShape::unfinished_entries,
                                 hostile_bytes) +
           demo::listing_page(base_url, *demo::find_category(23), 1).body;
}

// Choosing a page in the real window lets window messages run while its listing is matched, not
// only while it is fetched, and the novels after the hostile entries are listed.
TEST(ProgramTest, TheWindowRunsWhileAHostileListingIsMatched) {
    int argc = 1;
    char name[] = "program_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    testing::ScriptedServer site;
    const std::string page = hostile_listing(site.url(""));
    // The listing, and an empty page for the details of the row that the load makes current.
    site.set_handler([&page](const std::string& request) {
        const bool listing = request.starts_with("GET /sort/");
        return testing::http_reply("HTTP/1.1 200 OK", {}, listing ? page : "<html></html>");
    });
    MainWindowOnSite program(site.url(""));
    QtWindowOperations& windows = program.windows;
    ProgramWindow* window = windows.window(ui::Window::main);
    ASSERT_NE(window, nullptr);
    auto* list = qobject_cast<QTreeWidget*>(window->control(ui::main_controls::list_view));
    ASSERT_NE(list, nullptr);

    // The session logs the listing's request once its page is in; its response step takes a few
    // milliseconds, and from then until the first row messages run only inside the matching.
    std::optional<std::chrono::steady_clock::time_point> listing_in;
    program.session().set_log([&listing_in](const std::string& line) {
        if (line.find("/sort/") != std::string::npos) listing_in = std::chrono::steady_clock::now();
    });
    int ticks_while_matching = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        using namespace std::chrono_literals;
        const bool matching = listing_in && std::chrono::steady_clock::now() - *listing_in > 100ms;
        if (matching && list->topLevelItemCount() == 0) ++ticks_while_matching;
    });
    timer.start(10);

    windows.set_chosen_item(ui::Window::main, ui::main_controls::category, 0);
    for (const char* number : {"1", "2"})
        windows.add_item(ui::Window::main, ui::main_controls::page, number);
    windows.set_text(ui::Window::main, ui::main_controls::page, "1");
    testing::press_key(window->control(ui::main_controls::page), Qt::Key_Down);
    timer.stop();

    EXPECT_GT(ticks_while_matching, 0);
    EXPECT_TRUE(site.requests().at(0).starts_with("GET /sort/23/page/2 "));
    // The last entry that never ends takes the page's first novel as its end.
    const demo::Category& category = *demo::find_category(23);
    ASSERT_EQ(list->topLevelItemCount(), 15);
    for (int row = 1; row < 15; ++row) {
        EXPECT_EQ(list->topLevelItem(row)->text(1).toStdString(),
                  demo::novel_at(category, row)->title)
            << row;
    }
    EXPECT_TRUE(program.desktop.message_boxes().empty());
}

// Closing the main window while such a listing is matched ends the program at once, with 0 and
// without a row: the close runs inside the match, which it abandons. The program ends for good,
// so it runs in a child of its own.
TEST(ProgramDeathTest, ClosingTheWindowWhileAHostileListingIsMatchedEndsTheProgramAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    static Clock::time_point closed_at;
    static int rows_at_close = -1;
    static testing::ScriptedServer* site = nullptr;
    const auto run_and_close = [] {
        testing::ScriptedServer server;
        const std::string page = hostile_listing(server.url(""));
        server.set_handler([&page](const std::string&) {
            return testing::http_reply("HTTP/1.1 200 OK", {}, page);
        });
        site = &server;
        // Runs inside the program's application object, as soon as it exists.
        qAddPreRoutine([] {
            once_main_window_is_built([](QWidget* top) {
                auto* pages = top->findChild<QComboBox*>(qt(ui::main_controls::page));
                auto* list = top->findChild<QTreeWidget*>(qt(ui::main_controls::list_view));
                auto* category = top->findChild<QComboBox*>(qt(ui::main_controls::category));
                // Closes the window some ticks after the whole page went out: by then it has
                // arrived and is being matched, for seconds.
                auto* timer = new QTimer(top);
                QObject::connect(timer, &QTimer::timeout, [top, list, timer, ticks = 0]() mutable {
                    if (site->replies_sent() == 0 || ++ticks < 10) return;
                    timer->stop();
                    rows_at_close = list->topLevelItemCount();
                    closed_at = Clock::now();
                    top->close();
                });
                timer->start(10);
                category->setCurrentIndex(0);
                pages->addItems({"1", "2"});
                pages->setCurrentIndex(0);
                testing::press_key(pages, Qt::Key_Down);
            });
        });
        const int code = run_program_for_test(*site);
        const bool prompt = Clock::now() - closed_at < 1s;
        std::_Exit(code == 0 && prompt && rows_at_close == 0 && site->requests().size() == 1 ? 0
                                                                                             : 1);
    };
    EXPECT_EXIT(run_and_close(), ::testing::ExitedWithCode(0), "");
}

// A close that the window system delivers while the main window is being built (shown, its
// controls not made yet) counts like any other: the window is never shown again and the
// program ends with 0.
TEST(ProgramDeathTest, AWindowClosedWhileItIsBuiltEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Posts a window manager's close to a program window when it is first shown, which is
    // inside its build; notes whether the close landed before the controls existed and
    // whether the window was shown again afterwards.
    struct CloseOnFirstShow : QObject {
        bool closed_in_build = false;
        bool shown_after_close = false;
        bool closed = false;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* window = qobject_cast<ProgramWindow*>(watched);
            if (window == nullptr) return false;
            if (event->type() == QEvent::Show) {
                if (closed) shown_after_close = true;
                if (!closed && window->windowHandle() != nullptr) {
                    QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
                }
            } else if (event->type() == QEvent::Close && !closed) {
                closed = true;
                closed_in_build = window->control(ui::main_controls::list_view) == nullptr;
            }
            return false;
        }
    };
    static CloseOnFirstShow* watch = nullptr;
    const auto run_and_close = [] {
        CloseOnFirstShow close_on_first_show;
        watch = &close_on_first_show;
        qAddPreRoutine([] {
            QCoreApplication::instance()->installEventFilter(watch);
            // A program that never ends would hang the test.
            QTimer::singleShot(5000, [] { std::_Exit(3); });
        });
        testing::ScriptedServer site;
        const int code = run_program_for_test(site);
        std::_Exit(code == 0 && watch->closed_in_build && !watch->shown_after_close ? 0 : 1);
    };
    EXPECT_EXIT(run_and_close(), ::testing::ExitedWithCode(0), "");
}

// A handler that runs out of memory ends there; the event after it is handled as usual.
TEST(ProgramTest, AHandlerThatRunsOutOfMemoryEndsQuietly) {
    int argc = 1;
    char name[] = "program_test";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    struct StarvedOperations : testing::RecordingWindowOperations {
        bool starved = true;
        void delete_all_rows(ui::Window window, std::string_view control) override {
            if (starved) throw std::bad_alloc();
            RecordingWindowOperations::delete_all_rows(window, control);
        }
    } ops;
    net::Session session;
    MainWindowEvents events(ops, session, {testing::demo_site().base_url(), {}, program_version});
    MainWindow window;
    route_events(window, events);
    ops.set_chosen_item(ui::Window::main, ui::main_controls::category, 0);
    ops.add_item(ui::Window::main, ui::main_controls::page, "1");
    ops.set_text_of(ui::main_controls::page, "1");

    EXPECT_NO_THROW(emit window.page_chosen());
    EXPECT_TRUE(ops.rows_of(ui::main_controls::list_view).empty());
    ops.starved = false;
    emit window.page_chosen();
    EXPECT_EQ(ops.rows_of(ui::main_controls::list_view).size(), 15U);
}

}  // namespace
}  // namespace lorevane::app
