#pragma once

#include <QApplication>
#include <memory>

#include "app/qt_window_operations.h"
#include "net/session.h"
#include "support/scripted_desktop.h"

namespace lorevane::bench {

// The application object of a benchmark that drives the real windows: on the offscreen
// platform, with Qt's notes silenced, since they would only clutter the figures. One per
// process.
std::unique_ptr<QApplication> offscreen_application(const char* name);

// The real windows' operations on a desktop whose dialogs answer at once, and a session whose
// waits let the windows' messages run, joined as the window program joins them.
struct OffscreenWindows {
    OffscreenWindows();
    OffscreenWindows(const OffscreenWindows&) = delete;
    OffscreenWindows& operator=(const OffscreenWindows&) = delete;

    testing::ScriptedDesktop desktop;
    app::QtWindowOperations windows;
    net::Session session;
};

}  // namespace lorevane::bench
