// The yardstick of the start-up benchmark: a bare Qt Widgets window of the main window's size
// and place, with nothing in it, started the way the program starts.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.move(50, 50);
    window.setFixedSize(652, 564);
    window.show();
    return QApplication::exec();
}
