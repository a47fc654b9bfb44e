#pragma once

#include <QApplication>
#include <memory>

namespace lorevane::bench {

// The application object of a benchmark that drives the real windows: on the offscreen
// platform, with Qt's notes silenced, since they would only clutter the figures. One per
// process.
std::unique_ptr<QApplication> offscreen_application(const char* name);

}  // namespace lorevane::bench
