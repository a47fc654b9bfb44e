// startup_timer TITLE COMMAND [ARG...]: starts COMMAND and prints the milliseconds until a
// window titled TITLE is mapped on the X display, then ends the command. Exit code 1 when no
// such window appears within 30 seconds or the command ends first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads the window's WM_NAME and compares its raw bytes, nitems long, with the title, with no
// change of encoding, so only an exact byte match counts. A window whose name cannot be fetched or
// is unset never matches.
bool has_title(Display* display, Window window, const std::string& title) {
    XTextProperty property{};
    if (XGetWMName(display, window, &property) == 0 || property.value == nullptr) return false;
    const std::string name(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
    return name == title;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: startup_timer TITLE COMMAND [ARG...]\n");
        return 2;
    }
    const std::string title = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "startup_timer: cannot open the display\n");
        return 1;
    }
    // Map notices for the root's children are asked for, and XSync makes sure the server has the
    // request, before the clock starts and the command is forked, so a window mapped at once is
    // not missed.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // If the command cannot be started, the child ends with 127; the loop below sees it end
        // and stops waiting.
        execvp(argv[2], argv + 2);
        _exit(127);
    }

    const Clock::time_point deadline = start + std::chrono::seconds(30);
    double milliseconds = -1;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    // Each round first handles the queued events, then checks whether the command has ended, then
    // polls the connection for at most 50 ms. The 30-second deadline is therefore checked at least
    // that often.
    while (milliseconds < 0 && Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // The title is read when the map is reported, so it has to be set by the time the
            // window is mapped.
            if (event.type == MapNotify && has_title(display, event.xmap.window, title)) {
                milliseconds =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
        if (milliseconds >= 0 || waitpid(child, nullptr, WNOHANG) == child) break;
        poll(&connection, 1, 50);
    }

    // The command is ended and reaped whether or not the window appeared.
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (milliseconds < 0) {
        std::fprintf(stderr, "startup_timer: no window titled '%s' appeared\n", title.c_str());
        return 1;
    }
    std::printf("%.1f\n", milliseconds);
    return 0;
}
