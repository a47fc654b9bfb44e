#include "download/download_handlers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demo/demo_site.h"
#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"
#include "demo/site_pages.h"
#include "download/file_lock.h"
#include "download/safe_file_name.h"
#include "history/history.h"
#include "novels/novel_list.h"
#include "settings/user_folders.h"
#include "support/recording_window_operations.h"
#include "support/scoped_environment.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

// The download from the main window's button to the file and its record in the history, on the
// demo site, with the windows recorded and the history in a temporary data folder.
namespace lorevane::download {
namespace {

using testing::read_file;
using testing::TempFolder;
using text::gbk;
using ui::Window;
namespace names = ui::download_controls;

// The path is the download window's folder, "/", the title and the extension of the address's last
// segment, title and extension made safe: the file always lands directly inside the folder. A title
// that leaves no such name gives way to the novel's id.
TEST(DownloadWindowPathTest, PathStaysInsideTheFolder) {
    struct Case {
        std::string title;  // GBK
        const char* address;
        const char* name;
    };
    const Case cases[] = {
        {gbk("书名"), "http://127.0.0.1/d/书名.zip", "书名.zip"},
        {gbk("../上/下"), "http://127.0.0.1/d/a.zip", "___上_下.zip"},
        {"..", "http://127.0.0.1/d/file", "__"},
        {gbk("书"), "http://127.0.0.1/d.v/file?x=1.exe#a.b", "书"},
        {gbk("书"), "http://127.0.0.1/a/b.tar.gz?dl=1", "书.gz"},
        {gbk("书"), "http://www.example.com", "书"},
        {"a\tb\x7F", "http://127.0.0.1/d/x.z\\p", "a_b_.z_p"},
        {gbk("书"), "http://127.0.0.1/d/x..zip", "书.zip"},
        {gbk("书"), "http://127.0.0.1/d/x.", "书."},
        // A byte from 0x81 up pairs only with a byte of the second-byte range.
        {"\x81/", "http://127.0.0.1/d/a.zip", "__.zip"},
        {"\x81\n", "http://127.0.0.1/d/a.zip", "__.zip"},
        {"\xFF\x03", "http://127.0.0.1/d/a.zip", "__.zip"},
        {"\x80"
         "a\x81",
         "http://127.0.0.1/d/a.zip", "€a_.zip"},
        {"\xB6\x5C", "http://127.0.0.1/d/a.zip", "禱.zip"},
        // Names that would be the folder itself or its parent.
        {".", "http://127.0.0.1/d/file", "230001"},
        {"", "http://127.0.0.1/d/a.", "230001."},
        {".", "http://127.0.0.1/d/a.", "230001."},
        {"", "http://127.0.0.1/d/file", "230001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        testing::RecordingWindowOperations windows;
        windows.load_window(ui::Window::download);
        windows.set_title(ui::Window::download, c.title);
        windows.set_text(ui::Window::download, ui::download_controls::folder, folder.path());
        net::Session session;
        FileDownloader downloader(session);
        std::string path = windows.text(ui::Window::download, ui::download_controls::folder) + "/" +
                           download_file_name(windows.title(ui::Window::download),
                                              address_extension(gbk(c.address)), "230001");
        if (!downloader.prepare(gbk(c.address), path)) {
            ADD_FAILURE() << "prepare failed for " << text::to_utf8(path);
            continue;
        }
        downloader.stop();
        EXPECT_EQ(text::to_utf8(path), folder.file(c.name));
        EXPECT_EQ(downloader.file_path(), path);
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            entries.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(entries, std::vector<std::string>{c.name});
    }
}

class DownloadHandlersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(site.start(0));
        handlers = std::make_unique<DownloadHandlers>(ops, session, site.base_url(),
                                                      gbk(home.file("Lorevane目录")));
        // Every new position reaches the bar.
        handlers->set_progress_interval(std::chrono::milliseconds(0));
        ops.on_window_created(Window::download, [this] { handlers->window_created(); });
        open_history();
        handlers->set_download_ended([this](const DownloadReport&) { ++downloads_ended; });
    }

    // The history at its place in the data folder, as the program opens it.
    void open_history() {
        history = history::History::open(settings::history_path(), [this](const std::string& line) {
            diagnostics << line << '\n';
        });
        handlers->set_history(history.get());
    }

    // The novel's record, or none.
    std::optional<history::Record> record_of(int id) const {
        return history->record(site.base_url(), std::to_string(id));
    }

    DownloadHandlers& run() { return *handlers; }

    // Clicks 下载 and lets the window's messages run until the download has ended.
    void download() {
        run().download_clicked();
        EXPECT_TRUE(ops.process_messages_until([this] { return !run().running(); }));
    }

    // The demo novel as its listing gives it.
    site::Novel listed(int id) const {
        const demo::Novel novel = *demo::find_novel(id);
        return {std::to_string(id), site.base_url() + "/post/", gbk(novel.title), gbk(novel.author),
                gbk(novel.size),    gbk(novel.publisher),       gbk(novel.time),  ""};
    }

    // The demo novel as the main window's current novel.
    DownloadHandlers::CurrentNovel current(int id) const {
        return [novel = listed(id)] { return novel; };
    }

    // Opens the download window for the novel, current in the main window, and aims the window
    // at the test's folder.
    void open_window(int id) {
        run().download_link_clicked(current(id));
        ASSERT_TRUE(ops.is_open(Window::download));
        ops.set_text_of(names::folder, downloads.path(), Window::download);
    }

    std::string file_of(int id) const {
        return downloads.file(demo::find_novel(id)->title + ".zip");
    }

    bool logged(const std::string& request_line) const {
        const std::vector<std::string> log = site.request_log();
        return std::ranges::find(log, request_line) != log.end();
    }

    // Archive requests: the downloader encodes the whole path.
    std::vector<std::string> archive_requests() const {
        std::vector<std::string> found;
        for (const std::string& line : site.request_log()) {
            if (line.starts_with("GET /%")) found.push_back(line);
        }
        return found;
    }

    demo::DemoSite site;
    testing::RecordingWindowOperations ops;
    net::Session session{ops.pending_messages_waiter()};
    TempFolder downloads;
    TempFolder home;
    std::unique_ptr<DownloadHandlers> handlers;
    TempFolder data;
    testing::ScopedEnvironment data_home{"XDG_DATA_HOME", data.path()};
    std::ostringstream diagnostics;
    std::unique_ptr<history::History> history;
    int downloads_ended = 0;
};

TEST_F(DownloadHandlersTest, ClickToFile) {
    const demo::Novel novel = *demo::find_novel(230001);
    open_window(novel.id);
    EXPECT_TRUE(logged("GET /download.php?id=230001 HTTP/1.1"));
    EXPECT_EQ(ops.title(Window::download), gbk(novel.title));
    EXPECT_EQ(ops.text_of(names::address, Window::download),
              site.base_url() + demo::archive_path(novel));

    download();
    EXPECT_TRUE(read_file(file_of(novel.id)) == demo::novel_archive(novel));
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    EXPECT_EQ(ops.message_boxes()[0].text, "下载完成!");
    EXPECT_EQ(ops.message_boxes()[0].title, "提示");
    EXPECT_EQ(ops.message_boxes()[0].style, ui::style_information);
    EXPECT_FALSE(ops.is_open(Window::download));
    EXPECT_TRUE(run().quit_on_stop());
    EXPECT_TRUE(std::filesystem::is_directory(home.file("Lorevane目录")));
    const std::vector<int>& positions = ops.progress_history_of(names::progress, Window::download);
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), 100);
    EXPECT_TRUE(std::ranges::is_sorted(positions));
    // The bar is written only when its position changes.
    EXPECT_EQ(std::ranges::adjacent_find(positions.begin(), positions.end() - 1),
              positions.end() - 1);

    const std::int64_t size = static_cast<std::int64_t>(demo::novel_archive(novel).size());
    const std::optional<history::Record> record = record_of(novel.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, history::State::complete);
    EXPECT_EQ(record->title, gbk(novel.title));
    EXPECT_EQ(record->path, gbk(file_of(novel.id)));
    EXPECT_EQ(record->bytes, size);
    EXPECT_EQ(record->full_size, size);
    EXPECT_EQ(downloads_ended, 1);
    EXPECT_EQ(history->marks(site.base_url(), {"230001"}).at("230001").state,
              history::State::complete);
    EXPECT_EQ(diagnostics.str(), "");
}

TEST_F(DownloadHandlersTest, PartialFileResumesAndTheBarStartsFromItsShare) {
    const demo::Novel novel = *demo::find_novel(230083);  // one of the larger archives
    const std::string archive = demo::novel_archive(novel);
    ASSERT_GT(archive.size(), 200000u);
    open_window(novel.id);
    testing::write_file(file_of(novel.id), archive.substr(0, archive.size() * 2 / 5));

    download();
    EXPECT_TRUE(read_file(file_of(novel.id)) == archive);
    const std::vector<int>& positions = ops.progress_history_of(names::progress, Window::download);
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(positions[0], 0);
    EXPECT_GE(positions[1], 40);
    EXPECT_TRUE(std::ranges::is_sorted(positions));
    EXPECT_EQ(ops.message_boxes().back().text, "下载完成!");
}

TEST_F(DownloadHandlersTest, FailedPrepareTellsTheUser) {
    open_window(230001);
    ops.set_text_of(names::address, "www.example.com/a.zip", Window::download);
    download();
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    EXPECT_EQ(ops.message_boxes()[0].text, "下载失败!");
    EXPECT_EQ(ops.message_boxes()[0].title, "提示");
    EXPECT_FALSE(ops.is_open(Window::download));
    EXPECT_TRUE(run().quit_on_stop());
    EXPECT_TRUE(archive_requests().empty());

    // A download page without the pair of links gives an empty address.
    open_window(demo::single_link_id);
    EXPECT_EQ(ops.text_of(names::address, Window::download), "");
    download();
    EXPECT_EQ(ops.message_boxes().back().text, "下载失败!");

    // Nothing was downloaded, so nothing is recorded; the end is still told.
    const auto records = history->records();
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());
    EXPECT_EQ(downloads_ended, 2);
}

// A transfer that fails says so, as a success does, and leaves a partial record; an archive
// that arrived damaged is recorded as such under the name it was moved to. The size of an
// earlier download is not taken for the full size of one whose server never answered.
TEST_F(DownloadHandlersTest, FailedTransferSaysSoAndLeavesItsRecord) {
    const demo::Novel whole = *demo::find_novel(230083);
    open_window(whole.id);
    download();
    ASSERT_EQ(record_of(whole.id)->state, history::State::complete);
    std::size_t boxes = ops.message_boxes().size();
    std::vector<std::string> log;
    session.set_log([&log](const std::string& line) { log.push_back(line); });

    const std::string garbage(300, 'z');
    const struct {
        const char* name;
        std::function<std::string(testing::ScriptedServer&)> address;
        history::State state;
        std::int64_t bytes;
        std::optional<std::int64_t> full_size;
        const char* reason;  // held by the request log's line on the failure
    } cases[] = {
        {"a 500 reply",
         [](testing::ScriptedServer& server) {
             server.add_reply(testing::http_reply("HTTP/1.1 500 Oops", {}, "oops"));
             return server.url("/a.zip");
         },
         history::State::partial, 0, std::nullopt, "was refused: its status"},
        {"no server",
         [](testing::ScriptedServer&) {
             return "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/a.zip";
         },
         history::State::partial, 0, std::nullopt, "Couldn't connect"},
        {"a login page",
         [](testing::ScriptedServer& server) {
             server.add_reply(testing::http_reply("HTTP/1.1 200 OK", {"Content-Type: text/html"},
                                                  "<html>please log in</html>"));
             return server.url("/a.zip");
         },
         history::State::partial, 0, std::nullopt,
         "the site answered with a web page instead of the archive"},
        {"a cut connection",
         [](testing::ScriptedServer& server) {
             server.add_reply(testing::http_reply("HTTP/1.1 200 OK", {"Content-Length: 9000"},
                                                  "PK\x03\x04 only the start"));
             return server.url("/a.zip");
         },
         history::State::partial, 19, 9000, "713 "},
        {"a damaged archive",
         [&garbage](testing::ScriptedServer& server) {
             server.add_reply(testing::http_reply("HTTP/1.1 200 OK",
                                                  {"Content-Type: application/zip"}, garbage));
             return server.url("/a.zip");
         },
         history::State::damaged, 300, 300, "the archive is damaged: "},
    };
    int id = 230001;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedServer server;
        open_window(id);
        ops.set_text_of(names::address, c.address(server), Window::download);
        const int ended_before = downloads_ended;
        const std::string address = ops.text_of(names::address, Window::download);
        download();
        ASSERT_FALSE(log.empty());
        EXPECT_TRUE(log.back().starts_with("download of " + address + " failed: ")) << log.back();
        EXPECT_NE(log.back().find(c.reason), std::string::npos) << log.back();
        ASSERT_EQ(ops.message_boxes().size(), boxes + 1);
        EXPECT_EQ(ops.message_boxes().back().text, "下载失败!");
        EXPECT_EQ(ops.message_boxes().back().title, "提示");
        boxes = ops.message_boxes().size();
        EXPECT_FALSE(ops.is_open(Window::download));
        EXPECT_EQ(downloads_ended, ended_before + 1);
        const std::optional<history::Record> record = record_of(id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->state, c.state);
        EXPECT_EQ(record->bytes, c.bytes);
        EXPECT_EQ(record->full_size, c.full_size);
        EXPECT_EQ(record->sha256, "");
        // The damaged file is kept aside, and the novel's own name is free for a new download.
        EXPECT_EQ(record->path == gbk(file_of(id)), c.state != history::State::damaged);
        if (c.state == history::State::damaged) {
            EXPECT_EQ(read_file(text::to_utf8(record->path)), garbage);
            EXPECT_FALSE(std::filesystem::exists(file_of(id)));
        }
        ++id;
    }
}

// The file at the novel's name is another novel's, as the history knows: it is not written to,
// and the user is told the download failed.
TEST_F(DownloadHandlersTest, AnotherNovelsFileIsNeverAppendedTo) {
    const demo::Novel first = *demo::find_novel(230001);
    open_window(first.id);
    download();
    const std::string archive = read_file(file_of(first.id));
    ASSERT_FALSE(archive.empty());

    // Another novel of the same title would land in the same file.
    const demo::Novel second = *demo::find_novel(230002);
    open_window(second.id);
    ops.set_title(Window::download, gbk(first.title));
    download();
    EXPECT_EQ(ops.message_boxes().back().text, "下载失败!");
    EXPECT_FALSE(ops.is_open(Window::download));
    EXPECT_TRUE(read_file(file_of(first.id)) == archive);
    EXPECT_EQ(record_of(first.id)->state, history::State::complete);
    EXPECT_FALSE(record_of(second.id));
    EXPECT_EQ(archive_requests().size(), 1u);
}

TEST_F(DownloadHandlersTest, TitleWithSeparatorsStaysInsideTheFolder) {
    const demo::Novel novel = *demo::find_novel(demo::unsafe_title_id);
    open_window(novel.id);
    download();
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(downloads.path())) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"___旧城___往事.zip"});
    EXPECT_TRUE(read_file(downloads.file("___旧城___往事.zip")) == demo::novel_archive(novel));
}

// A title and an address that together name no file inside the folder give way to the id.
TEST_F(DownloadHandlersTest, TitleThatNamesNoFileGivesWayToTheNovelsId) {
    testing::ScriptedServer server;
    server.add_reply(testing::http_reply("HTTP/1.1 200 OK", {}, "archive"));
    open_window(230001);
    ops.set_title(Window::download, "");
    ops.set_text_of(names::address, server.url("/file"), Window::download);
    download();
    EXPECT_EQ(read_file(downloads.file("230001")), "archive");
    ASSERT_EQ(ops.message_boxes().size(), 1u);
    EXPECT_EQ(ops.message_boxes()[0].text, "下载完成!");
}

// Closing the window during a transfer refuses the close, stops the transfer and ends the
// program; the partial file stays and the next download resumes it.
TEST_F(DownloadHandlersTest, CloseDuringATransferEndsTheProgramAndTheNextDownloadResumes) {
    const demo::Novel novel = *demo::find_novel(230083);
    const std::string archive = demo::novel_archive(novel);
    open_window(novel.id);
    EXPECT_TRUE(run().close_query());  // nothing runs yet: the close goes ahead

    // The archive's first tenth at once, the rest a tenth at a time, slowly.
    const std::size_t tenth = archive.size() / 10;
    testing::Reply reply = testing::http_reply(
        "HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(archive.size())},
        archive.substr(0, tenth));
    for (std::size_t sent = tenth; sent < archive.size(); sent += tenth)
        reply.later.push_back({std::chrono::milliseconds(300), archive.substr(sent, tenth)});
    testing::ScriptedServer server;
    server.add_reply(std::move(reply));
    ops.set_text_of(names::address, server.url("/a.zip"), Window::download);

    bool asked = false;
    bool allowed = true;
    ops.on_pending_messages([&] {
        const std::vector<int>& bar = ops.progress_history_of(names::progress, Window::download);
        if (asked || std::ranges::max(bar) == 0) return;
        asked = true;
        allowed = run().close_query();
    });
    download();
    ops.on_pending_messages({});
    EXPECT_TRUE(asked);
    EXPECT_FALSE(allowed);
    EXPECT_EQ(ops.exit_code(), 0);
    EXPECT_TRUE(ops.message_boxes().empty());
    const std::string part = read_file(file_of(novel.id));
    ASSERT_LT(part.size(), archive.size());
    EXPECT_TRUE(part == archive.substr(0, part.size()));
    const auto archive_size = static_cast<std::int64_t>(archive.size());
    std::optional<history::Record> record = record_of(novel.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, history::State::partial);
    EXPECT_EQ(record->bytes, static_cast<std::int64_t>(part.size()));
    EXPECT_EQ(record->full_size, archive_size);
    EXPECT_EQ(downloads_ended, 1);
    const history::Mark partial = history->marks(site.base_url(), {record->id}).at(record->id);
    EXPECT_EQ(partial.state, history::State::partial);
    EXPECT_EQ(partial.percent, static_cast<int>(part.size() * 100 / archive.size()));

    open_window(novel.id);
    EXPECT_FALSE(run().quit_on_stop());
    download();
    EXPECT_TRUE(read_file(file_of(novel.id)) == archive);
    EXPECT_EQ(ops.message_boxes().back().text, "下载完成!");
    record = record_of(novel.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, history::State::complete);
    EXPECT_EQ(record->bytes, archive_size);
    EXPECT_EQ(record->full_size, archive_size);
    const auto records = history->records();
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), 1U);
    EXPECT_EQ(downloads_ended, 2);
}

// Whatever is wrong with the history, the download goes on as if there were none, with one
// line on what became of the history, and the user is told once that it went unrecorded.
TEST_F(DownloadHandlersTest, AHistoryThatCannotBeUsedCostsNothingButTheHistory) {
    const struct {
        const char* name;
        std::function<void(const std::string& path)> spoil;
        bool recorded;
    } cases[] = {
        {"a file that is not a database",
         [](const std::string& path) { testing::write_file(path, std::string(2048, '#')); }, true},
        {"a folder in the history's place",
         [](const std::string& path) { std::filesystem::create_directories(path + "/x"); }, false},
        {"a file in its folder's place",
         [](const std::string& path) {
             const std::string folder = std::filesystem::path(path).parent_path();
             std::filesystem::remove_all(folder);
             testing::write_file(folder, "not a folder");
         },
         false},
    };
    const demo::Novel novel = *demo::find_novel(230001);
    bool told = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        history.reset();
        std::filesystem::remove_all(data.path());
        std::filesystem::create_directories(data.file("lorevane"));
        c.spoil(settings::history_path());
        diagnostics.str("");
        open_history();
        EXPECT_EQ(std::ranges::count(diagnostics.str(), '\n'), 1) << diagnostics.str();

        std::filesystem::remove(file_of(novel.id));
        const std::size_t boxes = ops.message_boxes().size();
        open_window(novel.id);
        download();
        EXPECT_TRUE(read_file(file_of(novel.id)) == demo::novel_archive(novel));
        // The first download that the history cannot record says so once, after its success.
        const bool tells = !c.recorded && !told;
        told = told || tells;
        ASSERT_EQ(ops.message_boxes().size(), boxes + (tells ? 2 : 1));
        EXPECT_EQ(ops.message_boxes()[boxes].text, "下载完成!");
        if (tells) {
            EXPECT_TRUE(ops.message_boxes().back().text.starts_with(
                "文件已完整下载到 " + file_of(novel.id) + "，但下载历史无法记录它："))
                << ops.message_boxes().back().text;
        }
        EXPECT_EQ(record_of(novel.id).has_value(), c.recorded);
        EXPECT_EQ(std::ranges::count(diagnostics.str(), '\n'), 1) << diagnostics.str();
    }
}

TEST_F(DownloadHandlersTest, ClicksDuringATransferAreIgnored) {
    const demo::Novel novel = *demo::find_novel(230083);
    open_window(novel.id);
    const std::size_t windows_loaded = ops.window_events().size();
    int nested = 0;
    ops.on_pending_messages([&] {
        if (!run().running()) return;
        ++nested;
        run().download_clicked();
        run().download_link_clicked(current(novel.id));
    });
    download();
    ops.on_pending_messages({});
    EXPECT_GT(nested, 0);
    EXPECT_EQ(archive_requests().size(), 1u);
    // Only the destroy at the end of the one download.
    EXPECT_EQ(ops.window_events().size(), windows_loaded + 1);
    EXPECT_TRUE(read_file(file_of(novel.id)) == demo::novel_archive(novel));
    EXPECT_EQ(ops.message_boxes().size(), 1u);
}

// A file that another download holds (a queue worker, lorevane-cli) is not touched: the window
// ends as a failure without a request, and the log says who holds it.
TEST_F(DownloadHandlersTest, AFileThatAnotherDownloadHoldsIsLeftAlone) {
    const demo::Novel novel = *demo::find_novel(230001);
    open_window(novel.id);
    testing::write_file(file_of(novel.id), "PK");
    std::vector<std::string> log;
    session.set_log([&log](const std::string& line) { log.push_back(line); });
    {
        const FileLock held(gbk(file_of(novel.id)));
        ASSERT_TRUE(held);
        download();
    }
    EXPECT_EQ(ops.message_boxes().back().text, "下载失败!");
    EXPECT_EQ(read_file(file_of(novel.id)), "PK");
    EXPECT_TRUE(archive_requests().empty());
    EXPECT_FALSE(record_of(novel.id));
    EXPECT_EQ(downloads_ended, 1);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("another download is writing"), std::string::npos) << log.back();
    EXPECT_NE(log.back().find("(process " + std::to_string(::getpid()) + ")"), std::string::npos)
        << log.back();

    open_window(novel.id);
    testing::write_file(file_of(novel.id), "");
    download();
    EXPECT_EQ(ops.message_boxes().back().text, "下载完成!");
    EXPECT_TRUE(read_file(file_of(novel.id)) == demo::novel_archive(novel));
}

TEST_F(DownloadHandlersTest, FolderDialogFillsOrEmptiesTheBox) {
    open_window(230001);
    ops.answer_folder_dialogs({downloads.file("其他")});
    run().browse_clicked();
    EXPECT_EQ(ops.text_of(names::folder, Window::download), downloads.file("其他"));
    run().browse_clicked();
    EXPECT_EQ(ops.text_of(names::folder, Window::download), "");
    EXPECT_EQ(ops.folder_dialog_titles(),
              (std::vector<std::string>{"选择存放位置", "选择存放位置"}));
}

TEST_F(DownloadHandlersTest, DownloadWindowOpensAsTheDownloadPageAllows) {
    // No row selected: the page for an empty id is still fetched; the site's 404 page holds
    // no links, so the window opens with an empty address and title.
    const DownloadHandlers::CurrentNovel none = [] { return site::Novel{}; };
    run().download_link_clicked(none);
    EXPECT_TRUE(logged("GET /download.php?id= HTTP/1.1"));
    ASSERT_TRUE(ops.is_open(Window::download));
    EXPECT_EQ(ops.text_of(names::address, Window::download), "");
    EXPECT_EQ(ops.title(Window::download), "");
    EXPECT_EQ(ops.text_of(names::folder, Window::download), settings::default_download_folder());

    // A page that cannot be fetched opens nothing.
    ops.destroy_window(Window::download);
    DownloadHandlers unreachable(ops, session,
                                 "http://127.0.0.1:" + std::to_string(testing::closed_port()), "");
    unreachable.download_link_clicked(none);
    EXPECT_FALSE(ops.is_open(Window::download));
}

// The click reads the main window's novel list each time it needs the novel: the download page is
// the novel's current at the click, the window's title that of the novel current once the window
// is there, and a list emptied since gives no novel.
TEST_F(DownloadHandlersTest, ReadsTheNovelCurrentInTheListWhenItNeedsIt) {
    novels::NovelList novels;
    const novels::NovelList::Load load = novels.begin_load();
    for (const int id : {230001, 230002}) novels.append(load, listed(id));
    novels.set_current(0);
    ops.on_window_created(Window::download, [&] {
        handlers->window_created();
        novels.set_current(1);
    });
    const DownloadHandlers::CurrentNovel from_list = [&novels] { return novels.current(); };
    run().download_link_clicked(from_list);
    EXPECT_TRUE(logged("GET /download.php?id=230001 HTTP/1.1"));
    ASSERT_TRUE(ops.is_open(Window::download));
    EXPECT_EQ(ops.title(Window::download), gbk(demo::find_novel(230002)->title));

    ops.destroy_window(Window::download);
    ops.on_window_created(Window::download, [this] { handlers->window_created(); });
    novels.clear();
    run().download_link_clicked(from_list);
    EXPECT_TRUE(logged("GET /download.php?id= HTTP/1.1"));
    EXPECT_EQ(ops.title(Window::download), "");
}

// The site replaced the archive of a novel downloaded whole before, and the list does not tell
// (the listing is as it was): downloading it again fetches the new archive whole, never the old
// bytes with the new archive's tail after them.
TEST_F(DownloadHandlersTest,
       DownloadingACompleteNovelAgainAfterTheSiteReplacedItsArchiveFetchesItWhole) {
    const demo::Novel novel = *demo::find_novel(230002);
    open_window(novel.id);
    download();
    ASSERT_TRUE(read_file(file_of(novel.id)) == demo::novel_archive(novel));

    site.set_archive_edition(2);
    open_window(novel.id);
    download();
    site.set_archive_edition(1);

    EXPECT_EQ(ops.message_boxes().back().text, "下载完成!");
    EXPECT_TRUE(read_file(file_of(novel.id)) == demo::novel_archive(novel, 2));
    const std::optional<history::Record> record = record_of(novel.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, history::State::complete);
    EXPECT_EQ(record->bytes, static_cast<std::int64_t>(demo::novel_archive(novel, 2).size()));
}

// The site replaced a novel downloaded before and lists it with another time: its download keeps
// the earlier file under the time the listing showed then, never over a file of that name, and
// the record follows the new file with the listing's time and size now.
TEST_F(DownloadHandlersTest, DownloadOfAnUpdatedNovelKeepsTheEarlierFileUnderItsTime) {
    const demo::Novel novel = *demo::find_novel(230001);
    open_window(novel.id);
    download();
    const std::string first = read_file(file_of(novel.id));
    std::optional<history::Record> record = record_of(novel.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->listing_time, gbk(novel.time));
    EXPECT_EQ(record->listing_size, gbk(novel.size));
    EXPECT_EQ(record->author, gbk(novel.author));

    // The same listing: the file is the same download's, and stays where it is.
    open_window(novel.id);
    download();
    EXPECT_TRUE(read_file(file_of(novel.id)) == first);

    site.set_archive_edition(2);
    site::Novel now = listed(novel.id);
    now.time = gbk(demo::in_edition(novel, 2).time);
    ASSERT_NE(now.time, gbk(novel.time));
    const std::string taken = downloads.file(novel.title + "." + novel.time + ".zip");
    testing::write_file(taken, "another file");
    run().download_link_clicked([&now] { return now; });
    ops.set_text_of(names::folder, downloads.path(), Window::download);
    download();

    EXPECT_EQ(ops.message_boxes().back().text, "下载完成!");
    EXPECT_EQ(read_file(taken), "another file");
    const std::string kept = downloads.file(novel.title + "." + novel.time + "-2.zip");
    EXPECT_TRUE(read_file(kept) == first);
    EXPECT_TRUE(read_file(file_of(novel.id)) == demo::novel_archive(novel, 2));
    record = record_of(novel.id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, history::State::complete);
    EXPECT_EQ(record->path, gbk(file_of(novel.id)));
    EXPECT_EQ(record->listing_time, now.time);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(downloads.path()))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    std::vector<std::string> expected = {novel.title + ".zip",
                                         novel.title + "." + novel.time + ".zip",
                                         novel.title + "." + novel.time + "-2.zip"};
    std::ranges::sort(expected);
    EXPECT_EQ(names, expected);
    site.set_archive_edition(1);
}

}  // namespace
}  // namespace lorevane::download
