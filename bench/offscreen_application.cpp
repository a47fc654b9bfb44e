#include "offscreen_application.h"

#include <cstdlib>
#include <string>

namespace lorevane::bench {

std::unique_ptr<QApplication> offscreen_application(const char* name) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // The application keeps what it is given for as long as it lives.
    static int argc = 1;
    static std::string program = name;
    static char* argv[] = {program.data(), nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

OffscreenWindows::OffscreenWindows()
    : session([this] {
          windows.process_pending_messages();
          return true;
      }) {
    windows.set_desktop(desktop);
}

}  // namespace lorevane::bench
