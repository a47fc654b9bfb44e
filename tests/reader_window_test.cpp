#include "app/reader_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTextEdit>
#include <QTreeWidget>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/library_model.h"
#include "app/qt_text.h"
#include "books/book.h"
#include "demo/novel_archive.h"
#include "demo/stored_zip.h"
#include "history/history.h"
#include "settings/user_folders.h"
#include "support/qt_input.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"

// The reader's window on a generated book in a temporary data folder, with its place kept in a
// real history.
namespace lorevane::app {
namespace {

namespace names = ui::reader_controls;
using text::gbk;

const std::string site_url = "http://127.0.0.1:8790";
const std::string word = "灯塔";

// Two volumes of three chapters, each of many paragraphs, `word` in every seventh.
std::string generated_book() {
    std::string text = "序言\n这是一本为测试而写的书。\n";
    int chapter = 0;
    for (const char* volume : {"第一卷 远行", "第二卷 归来"}) {
        text += std::string(volume) + "\n";
        for (int c = 0; c < 3; ++c) {
            ++chapter;
            text += "第" + std::to_string(chapter) + "章 夜路\n";
            for (int p = 0; p < 60; ++p) {
                text += "　　他沿着河岸走了很久，";
                if ((p + chapter) % 7 == 0) text += "远处的" + word + "一明一暗，";
                text += "风从水面上吹过来，第" + std::to_string(chapter) + "章第" +
                        std::to_string(p) + "段到这里为止。\n";
            }
        }
    }
    return text;
}

// The paragraph (line) of `text` that holds `offset`.
std::string paragraph_at(const std::string& text, std::size_t offset) {
    const std::size_t start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t from = start == std::string::npos || offset == 0 ? 0 : start + 1;
    return text.substr(from, text.find('\n', offset) - from);
}

class ReaderWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store = history::History::open(settings::history_path(), nullptr);
        ASSERT_TRUE(store->usable());
    }

    // A complete download of the book in `bytes`, recorded as novel `id`; its path (UTF-8).
    std::string downloaded(const std::string& id, const std::string& name,
                           const std::string& bytes) {
        const std::string path = data.file(name);
        testing::write_file(path, bytes);
        history::Record record;
        record.site = site_url;
        record.id = id;
        record.title = gbk("夜路");
        record.path = gbk(path);
        record.bytes = static_cast<std::int64_t>(bytes.size());
        record.state = history::State::complete;
        store->download_ended(record);
        return path;
    }

    std::unique_ptr<ReaderWindow> open(const std::string& id) {
        auto window = std::make_unique<ReaderWindow>(
            reader_sources(*store->record(site_url, id), store.get()));
        window->show();
        window->activateWindow();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (QApplication::activeWindow() != window.get() &&
               std::chrono::steady_clock::now() < deadline)
            QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), window.get());
        wait_loaded(*window);
        return window;
    }

    static void wait_loaded(ReaderWindow& window) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (window.loading() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(window.loading());
    }

    static QAction* action(ReaderWindow& window, std::string_view name) {
        auto* found = window.findChild<QAction*>(from_utf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    testing::TempFolder data;
    testing::ScopedEnvironment data_home{"XDG_DATA_HOME", data.path()};
    testing::ScopedEnvironment cache_home{"XDG_CACHE_HOME", data.file("cache")};
    testing::ScopedEnvironment home{"HOME", data.path()};
    std::unique_ptr<history::History> store;
};

// Open, go to a chapter, turn pages with the keys, close: the history keeps the first character
// shown, 书库 shows how far in, and the book opens there again.
TEST_F(ReaderWindowTest, OpensAtTheChapterAndPageLastShown) {
    downloaded("1", "夜路.txt", generated_book());
    std::unique_ptr<ReaderWindow> window = open("1");
    ASSERT_NE(window->book(), nullptr) << window->message().toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("夜路"));
    const std::vector<const books::ContentsEntry*> chapters = window->book()->chapters();
    ASSERT_EQ(chapters.size(), 7u);  // the preface and six chapters

    // Volumes above their chapters, the current one marked.
    auto* contents = window->findChild<QTreeWidget*>(from_utf8(names::contents));
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->topLevelItemCount(), 3);
    EXPECT_EQ(contents->topLevelItem(1)->text(0), QStringLiteral("第一卷 远行"));
    EXPECT_EQ(contents->topLevelItem(1)->childCount(), 3);

    window->go_to_chapter(4);
    EXPECT_EQ(window->chapter(), 4u);
    EXPECT_EQ(window->first_shown(), chapters[4]->offset);
    EXPECT_EQ(contents->currentItem()->text(0), QStringLiteral("第4章 夜路"));

    auto* text = window->findChild<QTextEdit*>(from_utf8(names::text));
    ASSERT_NE(text, nullptr);
    text->setFocus();
    std::vector<std::size_t> shown = {window->first_shown()};
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_Space, Qt::Key_Right}) {
        testing::press_key(text, key);
        EXPECT_GT(window->first_shown(), shown.back()) << key;
        EXPECT_EQ(window->chapter(), 4u);
        shown.push_back(window->first_shown());
    }
    testing::press_key(text, Qt::Key_PageUp);
    EXPECT_EQ(window->first_shown(), shown[2]);
    testing::press_key(text, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(window->chapter(), 5u);
    testing::press_key(text, Qt::Key_Left, Qt::ControlModifier);
    testing::press_key(text, Qt::Key_PageDown);
    testing::press_key(text, Qt::Key_PageDown);
    const std::size_t left_at = window->first_shown();
    EXPECT_EQ(left_at, shown[2]);

    window->close();
    window.reset();
    const std::optional<history::Record> record = store->record(site_url, "1");
    ASSERT_TRUE(record && record->place);
    EXPECT_EQ(record->place->offset, static_cast<std::int64_t>(left_at));
    EXPECT_EQ(record->place->chapter, 4);
    EXPECT_EQ(progress_text(*record->place).toStdString(),
              QString::number(
                  100.0 * static_cast<double>(left_at) / static_cast<double>(record->place->length),
                  'f', 1)
                      .toStdString() +
                  "% 第4章 夜路");

    window = open("1");
    EXPECT_EQ(window->first_shown(), left_at);
    EXPECT_EQ(window->chapter(), 4u);
}

// After any change of the layout the first character shown is in the paragraph it was in.
TEST_F(ReaderWindowTest, ALayoutChangeKeepsTheParagraph) {
    const std::string book = generated_book();
    downloaded("1", "夜路.txt", book);
    std::unique_ptr<ReaderWindow> window = open("1");
    ASSERT_NE(window->book(), nullptr);
    window->go_to_chapter(2);
    for (int i = 0; i < 3; ++i) window->next_page();

    const struct {
        const char* what;
        std::function<void(ReaderSettings&)> change;
    } changes[] = {
        {"font size", [](ReaderSettings& s) { s.size = 30; }},
        {"line spacing", [](ReaderSettings& s) { s.line_spacing = 280; }},
        {"paragraph spacing", [](ReaderSettings& s) { s.paragraph_spacing = 40; }},
        {"margins", [](ReaderSettings& s) { s.margin = 120; }},
        {"theme", [](ReaderSettings& s) { s.theme = 3; }},
        {"scrolling", [](ReaderSettings& s) { s.scrolling = true; }},
        {"back to pages, small",
         [](ReaderSettings& s) {
             s = ReaderSettings{};
             s.size = 12;
         }},
    };
    for (const auto& c : changes) {
        const std::string before = paragraph_at(book, window->first_shown());
        ReaderSettings settings = window->settings();
        c.change(settings);
        window->set_settings(settings);
        EXPECT_EQ(paragraph_at(book, window->first_shown()), before) << c.what;
        window->next_page();
    }
    const std::string before = paragraph_at(book, window->first_shown());
    window->resize(500, 900);
    QApplication::processEvents();
    EXPECT_EQ(paragraph_at(book, window->first_shown()), before) << "window width";

    // The settings are kept for the next window.
    const ReaderSettings kept = window->settings();
    window.reset();
    EXPECT_EQ(open("1")->settings(), kept);
}

// Search lists every place of the word with its chapter; Enter on one and F3 go there.
TEST_F(ReaderWindowTest, SearchListsEveryHitAndGoesToThem) {
    const std::string path = downloaded("1", "夜路.txt", generated_book());
    std::unique_ptr<ReaderWindow> window = open("1");
    ASSERT_NE(window->book(), nullptr);

    const books::OpenedBook opened = books::open_book(path);
    ASSERT_TRUE(opened.book);
    std::vector<std::size_t> places;
    for (std::size_t at = opened.book->text.find(word); at != std::string::npos;
         at = opened.book->text.find(word, at + 1))
        places.push_back(at);
    ASSERT_GT(places.size(), 10u);

    action(*window, names::search)->trigger();
    auto* box = window->findChild<QLineEdit*>(from_utf8(names::search_box));
    ASSERT_NE(box, nullptr);
    box->setText(from_utf8(word));
    testing::press_key(box, Qt::Key_Return);
    auto* list = window->findChild<QListView*>(from_utf8(names::search_hits));
    ASSERT_NE(list, nullptr);
    const QAbstractItemModel& listed = *list->model();
    ASSERT_EQ(static_cast<std::size_t>(listed.rowCount()), places.size());
    const auto shown = [&listed](int row) { return listed.index(row, 0).data().toString(); };
    const auto chapters = window->book()->chapters();
    for (int row = 0; row < listed.rowCount(); ++row)
        EXPECT_TRUE(shown(row).contains(from_utf8(word))) << shown(row).toStdString();

    list->setCurrentIndex(listed.index(5, 0));
    testing::press_key(list, Qt::Key_Return);
    EXPECT_LE(window->first_shown(), places[5]);
    EXPECT_EQ(paragraph_at(opened.book->text, window->first_shown()),
              paragraph_at(opened.book->text, places[5]));
    EXPECT_TRUE(shown(5).startsWith(from_utf8(books::shown_title(*chapters[window->chapter()]))));
    action(*window, names::next_hit)->trigger();
    EXPECT_EQ(paragraph_at(opened.book->text, window->first_shown()),
              paragraph_at(opened.book->text, places[6]));
}

// The encoding menu opens the book again in the encoding chosen, which the book keeps; 自动
// decides again. The place is found again by its words.
TEST_F(ReaderWindowTest, TheEncodingMenuReloadsTheBook) {
    const std::string book = generated_book();
    downloaded("1", "夜路.txt", demo::encoded_text(book, demo::TextEncoding::gb18030));
    std::unique_ptr<ReaderWindow> window = open("1");
    ASSERT_NE(window->book(), nullptr);
    EXPECT_EQ(window->book()->text, book);
    EXPECT_TRUE(action(*window, std::string(names::encoding_prefix) + "0")->isChecked());
    window->go_to_chapter(3);
    window->next_page();
    const std::string paragraph = paragraph_at(book, window->first_shown());

    action(*window, std::string(names::encoding_prefix) + "2")->trigger();  // GB18030
    wait_loaded(*window);
    ASSERT_NE(window->book(), nullptr);
    EXPECT_EQ(window->book()->chosen_encoding, books::Encoding::gb18030);
    EXPECT_EQ(paragraph_at(book, window->first_shown()), paragraph);

    // At the first chapter, which the other text has too: the view shows the text anew.
    window->go_to_chapter(0);
    action(*window, std::string(names::encoding_prefix) + "1")->trigger();  // UTF-8
    wait_loaded(*window);
    ASSERT_NE(window->book(), nullptr);
    EXPECT_EQ(window->book()->chosen_encoding, books::Encoding::utf8);
    EXPECT_NE(window->book()->text, book);
    EXPECT_GT(window->book()->replaced(), 0u);
    auto* text = window->findChild<QTextEdit*>(from_utf8(names::text));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(QChar(0xFFFD)));
    EXPECT_TRUE(action(*window, std::string(names::encoding_prefix) + "1")->isChecked());
    window.reset();

    window = open("1");
    EXPECT_EQ(window->book()->chosen_encoding, books::Encoding::utf8);
    action(*window, std::string(names::encoding_prefix) + "0")->trigger();  // 自动
    wait_loaded(*window);
    ASSERT_NE(window->book(), nullptr);
    EXPECT_EQ(window->book()->text, book);
    EXPECT_EQ(window->book()->chosen_encoding, std::nullopt);
    window.reset();
    EXPECT_EQ(open("1")->book()->chosen_encoding, std::nullopt);
}

// A file named on the command line is read with its record's place when the history has it.
TEST_F(ReaderWindowTest, AFileGivenByPathFindsItsRecord) {
    const std::string recorded = downloaded("7", "夜路.txt", generated_book());
    const std::string alone = data.file("别处.txt");
    testing::write_file(alone, generated_book());
    const struct {
        std::string path;
        std::string id;
        std::string title;
    } cases[] = {{recorded, "7", "夜路"}, {alone, "", ""}};
    for (const auto& c : cases) {
        const ReaderSources sources = reader_sources_for_file(c.path, store.get());
        EXPECT_EQ(sources.path, c.path);
        EXPECT_EQ(sources.id, c.id) << c.path;
        EXPECT_EQ(sources.title, c.title) << c.path;
    }
    ReaderWindow window(reader_sources_for_file(alone, store.get()));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("别处"));
}

// A book never read, read whole from a zip (a first look at its start shown meanwhile), ends
// showing its first character, with the whole contents.
TEST_F(ReaderWindowTest, ANeverReadBookEndsShowingItsFirstCharacter) {
    downloaded("1", "夜路.zip",
               demo::stored_zip("夜路.txt", text::to_gbk(generated_book()), 2024, 1, 2));
    std::unique_ptr<ReaderWindow> window = open("1");
    ASSERT_NE(window->book(), nullptr) << window->message().toStdString();
    EXPECT_FALSE(window->previewing());
    EXPECT_EQ(window->book()->chapters().size(), 7u);
    EXPECT_EQ(window->book()->text, generated_book());
    EXPECT_EQ(window->first_shown(), 0u);
    EXPECT_EQ(window->chapter(), 0u);
    auto* contents = window->findChild<QTreeWidget*>(from_utf8(names::contents));
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->topLevelItemCount(), 3);
    auto* text = window->findChild<QTextEdit*>(from_utf8(names::text));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().startsWith(QStringLiteral("序言\n这是一本为测试而写的书。")));
}

// A file that does not read says why in the window, and its record and file stay as they were.
TEST_F(ReaderWindowTest, ADamagedArchiveSaysWhy) {
    const std::string bytes = std::string("PK\x03\x04", 4) + std::string(200, '\x7f');
    const std::string path = downloaded("1", "坏.zip", bytes);
    std::unique_ptr<ReaderWindow> window = open("1");
    EXPECT_EQ(window->book(), nullptr);
    EXPECT_TRUE(window->message().startsWith(QStringLiteral("无法阅读这个文件：")))
        << window->message().toStdString();
    EXPECT_GT(window->message().size(), QStringLiteral("无法阅读这个文件：").size());
    window->next_page();
    window->close();
    EXPECT_EQ(testing::read_file(path), bytes);
    EXPECT_FALSE(store->record(site_url, "1")->place);
    EXPECT_EQ(store->record(site_url, "1")->state, history::State::complete);
}

// A zip whose text's checksum does not match reads at its start, so a first look is shown,
// but not whole: the window then says why, as for any file that does not read.
TEST_F(ReaderWindowTest, AnArchiveThatFailsAfterItsFirstLookSaysWhy) {
    // Longer than the first look's sample, with a byte changed after it.
    std::string text = generated_book();
    for (int i = 0; i < 16000; ++i) text += "　　尾声的一段话，写在这里只为了让书变长。\n";
    std::string bytes = demo::stored_zip("夜路.txt", text::to_gbk(text), 2024, 1, 2);
    ASSERT_GT(bytes.size(), books::preview_sample_bytes + 1000);
    bytes[bytes.size() - 1000] ^= 1;
    downloaded("1", "夜路.zip", bytes);
    ASSERT_TRUE(books::preview_book(data.file("夜路.zip")));
    std::unique_ptr<ReaderWindow> window = open("1");
    EXPECT_EQ(window->book(), nullptr);
    EXPECT_FALSE(window->previewing());
    EXPECT_TRUE(window->message().startsWith(QStringLiteral("无法阅读这个文件：")))
        << window->message().toStdString();
    window->close();
    EXPECT_FALSE(store->record(site_url, "1")->place);
}

}  // namespace
}  // namespace lorevane::app
