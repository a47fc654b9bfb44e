#pragma once

#include <QApplication>
#include <memory>
#include <string>

namespace lorevane::app {

// The one line said when the program has no display to show its windows on: what is missing,
// read from the environment, and how to run the program.
std::string no_display_message();

// The program's application object. When it cannot reach a window system (no display named,
// or one that cannot be opened) the process prints no_display_message() on standard error and
// ends with 1, instead of Qt's own advice and abort. A platform that needs no display (such as
// offscreen, named in QT_QPA_PLATFORM) starts without one.
std::unique_ptr<QApplication> make_application(int& argc, char** argv);

}  // namespace lorevane::app
