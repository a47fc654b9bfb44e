#include "app/gui_application.h"

#include <QByteArray>
#include <QMessageLogContext>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace lorevane::app {
namespace {

// A message of Qt's held back while the application object is made, with copies of its
// context's texts: a platform plugin that failed to start may be gone by the time it is shown.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

const char* text_or_null(const QByteArray& text) {
    return text.isNull() ? nullptr : text.constData();
}

std::vector<HeldMessage>* held_messages = nullptr;

// Qt's start stops with a fatal message when no platform plugin could open its window system;
// the warnings before it explain the same at length. The program says it in one line instead.
void hold_back(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", no_display_message().c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    held_messages->push_back(
        {type, context.file, context.line, context.function, context.category, text});
}

QByteArray variable(const char* name) {
    return qEnvironmentVariable(name).toLocal8Bit();
}

}  // namespace

std::string no_display_message() {
    const QByteArray display = variable("DISPLAY");
    const QByteArray wayland = variable("WAYLAND_DISPLAY");
    const QByteArray platform = variable("QT_QPA_PLATFORM");
    std::string what;
    if (display.isEmpty() && wayland.isEmpty()) {
        what = "no display to show its window on: neither DISPLAY nor WAYLAND_DISPLAY is set";
    } else {
        what = "cannot open the display";
        if (!display.isEmpty()) what += " DISPLAY=" + display.toStdString();
        if (!wayland.isEmpty()) what += " WAYLAND_DISPLAY=" + wayland.toStdString();
    }
    if (!platform.isEmpty()) what += " (QT_QPA_PLATFORM=" + platform.toStdString() + ")";
    return "lorevane: " + what +
           "; run it in a desktop session, or under a virtual X server: xvfb-run lorevane";
}

std::unique_ptr<QApplication> make_application(int& argc, char** argv) {
    std::vector<HeldMessage> held;
    held_messages = &held;
    const QtMessageHandler previous = qInstallMessageHandler(hold_back);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    held_messages = nullptr;
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(text_or_null(message.file), message.line,
                                         text_or_null(message.function),
                                         text_or_null(message.category));
        qt_message_output(message.type, context, message.text);
    }
    return application;
}

}  // namespace lorevane::app
