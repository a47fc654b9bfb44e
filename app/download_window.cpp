/*
 * Builds the download window from its layout, wires its browse and download buttons to its own
 * signals, and route_events passes those signals and the close query to the download handlers,
 * each call wrapped in quietly. It also shows the busy cursor while the handlers report a download
 * running.
 */
#include "app/download_window.h"

#include <QAbstractButton>
#include <memory>
#include <optional>

#include "app/busy_cursor.h"
#include "app/quietly.h"
#include "ui/control_names.h"

namespace lorevane::app {

DownloadWindow::DownloadWindow() : ProgramWindow(ui::window_layout(ui::Window::download)) {
    namespace names = ui::download_controls;
    auto* browse = qobject_cast<QAbstractButton*>(control(names::browse));
    auto* download = qobject_cast<QAbstractButton*>(control(names::download));
    // The layout must provide both buttons as QAbstractButton; a mismatch would leave a null
    // pointer to connect.
    Q_ASSERT(browse != nullptr && download != nullptr);
    connect(browse, &QAbstractButton::clicked, this, &DownloadWindow::browse_clicked);
    connect(download, &QAbstractButton::clicked, this, &DownloadWindow::download_clicked);
}

void route_events(DownloadWindow& window, download::DownloadHandlers& handlers) {
    QObject::connect(&window, &DownloadWindow::created, &window,
                     [&handlers] { quietly([&handlers] { handlers.window_created(); }); });
    QObject::connect(&window, &DownloadWindow::browse_clicked, &window,
                     [&handlers] { quietly([&handlers] { handlers.browse_clicked(); }); });
    QObject::connect(&window, &DownloadWindow::download_clicked, &window,
                     [&handlers] { quietly([&handlers] { handlers.download_clicked(); }); });
    // The busy cursor shows while the download runs, as for the main window's handlers while
    // they wait on the site; the bar alone says nothing until the first bytes arrive.
    handlers.set_running_changed(
        [busy = std::make_shared<std::optional<BusyCursor>>()](bool running) {
            // A second true replaces the held cursor (pop, then push), so the override stack never
            // grows past one from here.
            if (running)
                busy->emplace();
            else
                busy->reset();
        });
    // The window asks the handlers whether it may close; the handlers must outlive the window for
    // this reference.
    window.set_close_query([&handlers] { return handlers.close_query(); });
}

}  // namespace lorevane::app
