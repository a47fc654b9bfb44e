// reader_screenshots FOLDER: the reader's window on one of the demo site's novels, at its third
// chapter, once in each theme, as FOLDER/reader-1.png to reader-4.png. The window is the
// program's own; nothing is shown on a screen (offscreen platform), and no history or cache is
// touched.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "app/program_window.h"
#include "app/reader_window.h"
#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"

int main(int argc, char** argv) {
    using namespace lorevane;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: reader_screenshots FOLDER\n");
        return 2;
    }
    QApplication::setFont(app::program_font());
    const demo::Novel novel = *demo::find_novel(230001);
    const std::string folder = argv[1];
    const std::string path = QDir::tempPath().toStdString() + "/lorevane-reader-screenshot.zip";
    std::ofstream(path, std::ios::binary) << demo::novel_archive(novel);

    app::ReaderSources sources;
    sources.path = path;
    sources.title = novel.title;
    app::ReaderWindow window(sources);
    window.resize(900, 600);
    window.show();
    while (window.loading()) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int written = 0;
    if (window.book() != nullptr) {
        window.go_to_chapter(2);
        for (std::size_t theme = 0; theme < app::reader_themes.size(); ++theme) {
            app::ReaderSettings settings = window.settings();
            settings.theme = static_cast<int>(theme);
            window.set_settings(settings);
            QApplication::processEvents();
            const QString file =
                QString::fromStdString(folder + "/reader-" + std::to_string(theme + 1) + ".png");
            if (window.grab().save(file, "PNG")) ++written;
        }
    }
    std::remove(path.c_str());
    if (written != static_cast<int>(app::reader_themes.size())) {
        std::fprintf(stderr, "reader_screenshots: %s\n",
                     window.book() == nullptr ? window.message().toStdString().c_str()
                                              : "cannot write the pictures");
        return 1;
    }
    return 0;
}
