/*
 * These tests run the lorevane-cli command table through run(), capturing standard output and
 * standard error, against the shared demo site, whose request log they drain to learn which
 * targets each run fetched. Tests that touch the history, the queue or the book cache first point
 * XDG_DATA_HOME and XDG_CACHE_HOME at a temporary folder, then seed records through
 * history::History or history::DownloadQueue before running commands. Checks rest on exit codes (0
 * done, 1 nothing found, 2 bad use, 3 site unreachable, 4 file trouble, 5 busy), on the JSON or
 * text printed, and on the files written. Tests that switch the demo site to archive edition 2 set
 * it back to 1 before checking anything, since later tests share that site.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/archive_file_name.h"
#include "cli/command.h"
#include "cli/program.h"
#include "cli/progress_bar.h"
#include "cli/terminal_text.h"
#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"
#include "demo/stored_zip.h"
#include "download/file_lock.h"
#include "download/safe_file_name.h"
#include "history/download_queue.h"
#include "history/history.h"
#include "settings/user_folders.h"
#include "support/as_nobody.h"
#include "support/demo_site_environment.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

// lorevane-cli's command table run in-process: each command's arguments, the exit codes of bad
// use before any request, and the pure pieces the commands print with. What only a process
// shows (signals, a terminal, the installed usage) is in cli_test.sh.
namespace lorevane::cli {
namespace {

// The result of one run: its exit code and all it wrote to standard output and standard error.
struct Outcome {
    int code;
    std::string out;
    std::string err;
};

// Runs the table as a main would. The program name is put first, so callers pass only the
// arguments. argv points into the strings of arguments, so arguments must not change after argv is
// built.
Outcome run_cli(std::vector<std::string> arguments) {
    // This goes in before argv is built. Inserting afterwards could reallocate the strings and
    // leave argv's pointers dangling.
    arguments.insert(arguments.begin(), "lorevane-cli");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A table of its own for each run: the commands keep what they parsed.
    const int code = run(command_table(), static_cast<int>(argv.size()), argv.data());
    // Reading a capture back also ends it, so the next run can capture afresh.
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string out = ::testing::internal::GetCapturedStdout();
    return {code, std::move(out), std::move(err)};
}

// The demo site's base URL. Runs meant to reach it pass it with --site.
std::string site() {
    return testing::demo_site().base_url();
}

// The names must match this list in order, which is also the order --help prints. Each command's
// description must then appear in the help text. A new command has to be added here.
TEST(CliCommands, TheTableHoldsEveryCommandOnceInHelpOrder) {
    const std::vector<Command> table = command_table();
    std::vector<std::string> names;
    for (const Command& command : table) names.emplace_back(command.name);
    EXPECT_EQ(names, (std::vector<std::string>{"categories", "list", "search", "show", "cover",
                                               "download", "history", "verify", "updates",
                                               "check-site", "queue", "toc", "read", "export"}));
    // --help on its own exits 0, unlike a missing subcommand, which exits 2.
    const Outcome help = run_cli({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const Command& command : table)
        EXPECT_NE(help.out.find(std::string(command.description)), std::string::npos)
            << command.name;
}

// Bad use is exit 2 with one line naming what was wrong, and no request reaches the site.
TEST(CliCommands, BadUseIsExitTwoBeforeAnyRequest) {
    // Each case pairs arguments with a fragment that the error must contain. Matching is by find,
    // so a prefix such as "--site wants" is enough.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "A subcommand is required"},
        {{"nonsense"}, "A subcommand is required"},
        {{"list", "99"}, "no such category: 99"},
        {{"list", "23", "0"}, "PAGE is a whole number from 1: 0"},
        {{"list", "23", "x"}, "PAGE is a whole number from 1: x"},
        {{"list", "23", "10001"}, "PAGE is a whole number from 1: 10001"},
        {{"--site", "http://127.0.0.1:8790/path", "list", "23"}, "--site wants"},
        {{"--site", "ftp://127.0.0.1", "categories"}, "--site wants"},
        {{"show", "abc"}, "ID is the novel's number, as the list gives it: abc"},
        {{"cover", "12x"}, "ID is the novel's number, as the list gives it: 12x"},
        {{"download", "230001", "x"}, "ID is the novel's number, as the list gives it: x"},
        {{"download", "230001", "230002", "--name", "a"}, "--name names one file"},
        {{"download", "230001", "--name", "😀"}, "--name holds 😀, which GBK lacks"},
        {{"search", ""}, "the keyword is empty"},
        {{"search", "한"}, "the keyword holds 한, which GBK lacks"},
        {{"search", "--title", "--author", "x"}, "excludes"},
        {{"queue"}, "A subcommand is required"},
        {{"queue", "add", "1", "x"}, "ID is the novel's number, as the list gives it: x"},
        {{"queue", "remove", "x"}, "ID is the novel's number, as the list gives it: x"},
        {{"queue", "run", "--jobs", "5"}, "--jobs wants 1 to 4: 5"},
        {{"queue", "run", "--jobs", "0"}, "--jobs wants 1 to 4: 0"},
        {{"toc", "x.txt", "--encoding", "latin1"}, "--encoding wants UTF-8, GB18030"},
        {{"read", "x.txt", "--heading", "第("}, "--heading is not a pattern"},
        {{"export", "x.txt", "--format", "pdf"}, "--format wants epub or txt: pdf"},
        {{"export", "x.txt", "--format", "epub", "--crlf"}, "--crlf is for --format txt"},
        {{"export", "x.txt", "--format", "txt", "--no-cover"}, "--no-cover is for --format epub"},
        {{"export", "x.txt", "--format", "txt", "--encoding", "big5"}, "--encoding wants utf-8"},
        {{"export", "x.txt", "--format", "txt", "--encoding", "gb18030", "--bom"},
         "--bom is for UTF-8"},
    };
    // Drains the log so that the final check sees only requests made by these runs.
    testing::take_request_targets(testing::demo_site());
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Unless a case sets its own --site, the demo site is put in front. Any request a bad use
        // made would then land in that site's log. For example, {"list", "99"} becomes {"--site",
        // url, "list", "99"}, and the empty case becomes just --site url.
        if (arguments.empty() || arguments.front() != "--site")
            arguments.insert(arguments.begin(), {"--site", site()});
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const Outcome outcome = run_cli(arguments);
        EXPECT_EQ(outcome.code, 2);
        // Every message starts with the program's name and also carries the usage line. Nothing
        // goes to standard output.
        EXPECT_TRUE(outcome.err.starts_with("lorevane-cli: ")) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("usage: lorevane-cli"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    // None of the 28 runs sent a request.
    EXPECT_TRUE(testing::take_request_targets(testing::demo_site()).empty());
}

TEST(CliCommands, ListReadsTheCategoryByNumberOrNameAndPrintsItsPage) {
    // A temporary data home holds the history that list consults to mark downloads, so every test
    // starts with an empty one.
    const testing::TempFolder data;
    const testing::ScopedEnvironment data_home("XDG_DATA_HOME", data.path());
    // Category 23 given by its number and by its name must both print category 23.
    for (const char* category : {"23", "都市·娱乐"}) {
        SCOPED_TRACE(category);
        const Outcome outcome = run_cli({"--site", site(), "--json", "list", category, "1"});
        EXPECT_EQ(outcome.code, 0) << outcome.err;
        EXPECT_NE(outcome.out.find("\"category\": 23"), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.err, "");
    }
}

// A listing page whose last-page link gives the category's page count is the one request; a
// page without that link sends for the category's first page, whose page links count.
TEST(CliCommands, ListReadsTheCountFromThePageItselfWhenItLinksTheLast) {
    const testing::TempFolder data;
    const testing::ScopedEnvironment data_home("XDG_DATA_HOME", data.path());
    // Page 2 of category 23 links its last page, so one request gives 150 pages. Page 2 of
    // category 27 lacks that link, so a second request for /sort/27 counts 6 pages from its page
    // links.
    const struct {
        const char* category;
        const char* pages;
        std::vector<std::string> requests;
    } cases[] = {
        {"23", "\"pages\": 150", {"/sort/23/page/2"}},
        {"27", "\"pages\": 6", {"/sort/27/page/2", "/sort/27"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        // Drained per case, so each case compares only its own requests.
        testing::take_request_targets(testing::demo_site());
        const Outcome outcome = run_cli({"--site", site(), "--json", "list", c.category, "2"});
        EXPECT_EQ(outcome.code, 0) << outcome.err;
        EXPECT_NE(outcome.out.find(c.pages), std::string::npos) << outcome.out;
        EXPECT_EQ(testing::take_request_targets(testing::demo_site()), c.requests);
    }
}

TEST(CliCommands, IdsWithLeadingZerosAreTheNovelsOwn) {
    testing::take_request_targets(testing::demo_site());
    // The leading zero is dropped: the JSON shows "230001" and the first request is /post/230001.
    // Only that first target is checked.
    const Outcome outcome = run_cli({"--site", site(), "--json", "show", "0230001"});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("\"id\": \"230001\""), std::string::npos) << outcome.out;
    const std::vector<std::string> targets = testing::take_request_targets(testing::demo_site());
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.front(), "/post/230001");
}

// updates compares each complete download that recorded the listing's time and size with the
// novel as a search of its title lists it now, one search per title, no listing page read.
TEST(CliCommands, UpdatesListsTheCompleteDownloadsWhoseNovelTheSiteChanged) {
    const testing::TempFolder data;
    const testing::ScopedEnvironment data_home("XDG_DATA_HOME", data.path());
    // With XDG_DATA_HOME set, settings::history_path() lies inside the temporary folder.
    std::unique_ptr<history::History> store =
        history::History::open(settings::history_path(), nullptr);
    // Records a download the way a real one does, started and then ended. Title and path are
    // stored as GBK bytes. Listing time and size are set only when with_listing is true.
    const auto download = [&](int id, history::State state, bool with_listing) {
        const demo::Novel novel = *demo::find_novel(id);
        history::Record record;
        record.site = site();
        record.id = std::to_string(id);
        record.title = text::gbk(novel.title);
        record.path = text::gbk(data.file(novel.title + ".zip"));
        record.bytes = 10;
        record.state = state;
        if (with_listing) {
            record.listing_time = text::gbk(novel.time);
            record.listing_size = text::gbk(novel.size);
        }
        store->download_started(record);
        store->download_ended(record);
    };
    // Of these four records, only the first two are complete and carry a listing. The partial one
    // and the one without a listing never appear among the updates.
    download(230001, history::State::complete, true);
    download(230002, history::State::complete, true);
    download(230003, history::State::partial, true);
    download(230004, history::State::complete, false);
    const demo::Novel first = *demo::find_novel(230001);
    const demo::Novel second = *demo::find_novel(230002);

    // At edition 1 the site lists the recorded times, so updates prints an empty JSON array. No
    // /sort/ target shows it searched by title rather than reading listing pages.
    testing::take_request_targets(testing::demo_site());
    Outcome outcome = run_cli({"--site", site(), "--json", "updates"});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(nlohmann::json::parse(outcome.out), nlohmann::json::array());
    const std::vector<std::string> targets = testing::take_request_targets(testing::demo_site());
    EXPECT_FALSE(targets.empty());
    for (const std::string& target : targets)
        EXPECT_EQ(target.find("/sort/"), std::string::npos) << target;

    // Edition 2 changes what the site lists. Both runs happen inside the switch, and the edition
    // is set back before any check.
    testing::demo_site().set_archive_edition(2);
    outcome = run_cli({"--site", site(), "--json", "updates"});
    const Outcome text_outcome = run_cli({"--site", site(), "updates"});
    testing::demo_site().set_archive_edition(1);
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    const nlohmann::json updates = nlohmann::json::parse(outcome.out);
    std::vector<std::string> ids;
    // Each update gives the recorded time from edition 1, the time edition 2 lists now, and the
    // size, expected to equal novel.size.
    for (const auto& update : updates) {
        ids.push_back(update["id"]);
        const demo::Novel novel = *demo::find_novel(std::stoi(update["id"].get<std::string>()));
        EXPECT_EQ(update["recorded_time"], novel.time);
        EXPECT_EQ(update["time"], demo::in_edition(novel, 2).time);
        EXPECT_EQ(update["size"], novel.size);
    }
    // Sorted, because the order of the updates is not part of what is checked.
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"230001", "230002"}));
    EXPECT_EQ(text_outcome.code, 0) << text_outcome.err;
    for (const demo::Novel& novel : {first, second})
        EXPECT_NE(text_outcome.out.find(novel.title), std::string::npos) << text_outcome.out;
    // The text summary counts the two novels compared and the two updated. The partial and
    // listing-less records are not counted as compared.
    EXPECT_NE(text_outcome.out.find("比对了 2 本，2 本有更新"), std::string::npos)
        << text_outcome.out;
}

// toc, read and export open a book by the id of its complete download or by its path, the second
// time from the cache; the text export opens again to the same contents, and the EPUB of a novel
// of the history has the site's cover when the archive has none.
TEST(CliCommands, TocReadAndExportOpenABookByIdOrPath) {
    const testing::TempFolder data;
    const testing::ScopedEnvironment data_home("XDG_DATA_HOME", data.path());
    // The cache home lies inside data, so the book cache file can be looked for at a known path.
    const testing::ScopedEnvironment cache_home("XDG_CACHE_HOME", data.file("cache"));
    // The text has CRLF lines: a title, a volume heading, then three chapter headings, each
    // followed by five paragraphs indented with a full-width space.
    std::string novel = "风起传\r\n\r\n第一卷 潜龙\r\n";
    for (const char* chapter : {"第一章 初入江湖", "第二章 风波", "第三章 归来"}) {
        novel += std::string(chapter) + "\r\n";
        for (int i = 0; i < 5; ++i) novel += "　　他沿着山路走了很久。\r\n";
    }
    const std::string archive = data.file("风起传.zip");
    // A stored zip of the GBK bytes of that text. toc later reports the encoding as GB18030.
    testing::write_file(archive, demo::stored_zip("风起传.txt", text::gbk(novel), 2024, 1, 2));
    {
        const std::unique_ptr<history::History> store =
            history::History::open(settings::history_path(), nullptr);
        history::Record record;
        record.site = site();
        record.id = "230001";
        record.title = text::gbk("风起传");
        record.path = text::gbk(archive);
        record.state = history::State::complete;
        // The book cache is keyed by this digest, so a toc by id can be checked to leave a file
        // named after it.
        record.sha256 = std::string(64, 'a');
        store->download_started(record);
        store->download_ended(record);
    }

    Outcome outcome = run_cli({"--site", site(), "toc", "230001", "--json"});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const nlohmann::json toc = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(toc["parts"][0]["encoding"], "GB18030");
    std::vector<std::string> titles;
    for (const auto& entry : toc["contents"]) titles.push_back(entry["title"]);
    EXPECT_EQ(titles, (std::vector<std::string>{"风起传", "第一卷 潜龙", "第一章 初入江湖",
                                                "第二章 风波", "第三章 归来"}));
    // The second chapter heading carries chapter 3. read later accepts --chapter 1 to 4, so four
    // of the five entries are numbered chapters and the volume heading is not one of them.
    EXPECT_EQ(toc["contents"][3]["chapter"], 3);
    EXPECT_TRUE(std::filesystem::exists(
        data.file("cache/lorevane/books/" + std::string(64, 'a') + ".book")));

    // read takes a path as well as an id. It prints the chapter with LF line ends and stops before
    // the next heading.
    outcome = run_cli({"--site", site(), "read", archive, "--chapter", "3"});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with("第二章 风波\n　　他沿着山路")) << outcome.out;
    EXPECT_EQ(outcome.out.find("第三章"), std::string::npos);
    // 6 lies outside 1 to 4: exit 2, naming the range.
    outcome = run_cli({"--site", site(), "read", archive, "--chapter", "6"});
    EXPECT_EQ(outcome.code, 2);
    EXPECT_NE(outcome.err.find("--chapter wants 1 to 4: 6"), std::string::npos) << outcome.err;

    const std::string exported = data.file("导出.txt");
    // Exports by id as text with CRLF line ends in GB18030. Its bytes for these characters are the
    // GBK ones, so text::gbk can search the file.
    outcome = run_cli({"--site", site(), "export", "230001", "--format", "txt", "--to", exported,
                       "--crlf", "--encoding", "gb18030"});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const std::string bytes = testing::read_file(exported);
    EXPECT_NE(bytes.find(text::gbk("第二章 风波\r\n")), std::string::npos);
    // Reading the export back gives the same contents as the archive did.
    outcome = run_cli({"--site", site(), "--json", "toc", exported});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(nlohmann::json::parse(outcome.out)["contents"], toc["contents"]);

    // The archive holds no picture: the EPUB takes the site's cover of the novel, unless told not
    // to.
    const std::string epub = data.file("风起传.epub");
    outcome = run_cli({"--site", site(), "export", "230001", "--format", "epub", "--to", epub});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    // On success the only output is the EPUB's path and a newline. The file starts with the zip
    // local-header signature and holds a cover.png entry.
    EXPECT_EQ(outcome.out, epub + "\n");
    EXPECT_TRUE(testing::read_file(epub).starts_with("PK\x03\x04"));
    EXPECT_NE(testing::read_file(epub).find("OEBPS/cover.png"), std::string::npos);
    // The same EPUB is written again with --no-cover, and no entry under OEBPS/cover remains.
    outcome = run_cli(
        {"--site", site(), "export", "230001", "--format", "epub", "--to", epub, "--no-cover"});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(testing::read_file(epub).find("OEBPS/cover"), std::string::npos);

    // 230002 has no record, so exit 1. A file with a zip signature followed by junk is exit 4. A
    // missing file is exit 1 with the system's message.
    outcome = run_cli({"--site", site(), "toc", "230002"});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("no complete download of 230002"), std::string::npos) << outcome.err;
    testing::write_file(data.file("damaged.zip"), "PK\x03\x04 not really");
    outcome = run_cli({"--site", site(), "toc", data.file("damaged.zip")});
    EXPECT_EQ(outcome.code, 4) << outcome.err;
    outcome = run_cli({"--site", site(), "read", data.file("missing.txt")});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find("No such file or directory"), std::string::npos) << outcome.err;
}

// A novel the site serves as a 7z, from its download to its contents, a chapter and an EPUB: the
// archive is read whole, since 7z cannot be read forward.
TEST(CliCommands, ANovelServedAsSevenZipIsDownloadedListedReadAndExported) {
    const testing::TempFolder data;
    const testing::ScopedEnvironment data_home("XDG_DATA_HOME", data.path());
    const testing::ScopedEnvironment cache_home("XDG_CACHE_HOME", data.file("cache"));
    const demo::Novel novel = *demo::find_novel(230016);
    // Makes sure the chosen novel really is served as a 7z, so the test covers that format.
    ASSERT_EQ(demo::archive_format(novel), demo::ArchiveFormat::seven_zip);
    const std::string folder = data.file("下载");

    Outcome outcome = run_cli({"--site", site(), "download", "230016", "--to", folder});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    // The download is named by the title with the .7z extension and matches the served archive
    // byte for byte.
    EXPECT_TRUE(testing::read_file(folder + "/" + novel.title + ".7z") ==
                demo::novel_archive(novel));

    outcome = run_cli({"--site", site(), "--json", "toc", "230016"});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    const nlohmann::json toc = nlohmann::json::parse(outcome.out);
    int numbered = 0;
    std::string third;
    for (const auto& entry : toc["contents"]) {
        // Counts chapter entries that carry a number, and keeps the title of chapter 3 for the
        // read check below.
        numbered += entry["level"] == "chapter" && !entry["number"].is_null() ? 1 : 0;
        if (entry["chapter"] == 3) third = entry["title"];
    }
    // The demo novel's chapter count: for 230016, 230016 % 97 is 29, so 41 numbered chapters.
    EXPECT_EQ(numbered, 12 + novel.id % 97);
    ASSERT_FALSE(third.empty());
    outcome = run_cli({"--site", site(), "read", "230016", "--chapter", "3"});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    // read by id starts with that chapter's heading on a line of its own.
    EXPECT_TRUE(outcome.out.starts_with(third + "\n")) << third << "\n" << outcome.out;

    const std::string epub = data.file("书.epub");
    outcome = run_cli({"--site", site(), "export", "230016", "--format", "epub", "--to", epub});
    ASSERT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_TRUE(testing::read_file(epub).starts_with("PK\x03\x04"));
}

// download and queue add record the novel as the site lists it (found by its archive's title),
// so that updates names it once the site changes it; downloading it again then keeps the earlier
// file under its time, from either command.
// A novel whose file another download holds (the window, a queue runner) is not touched: exit 5
// naming the process that holds it.
TEST(CliCommands, DownloadOfANovelThatAnotherDownloadHoldsIsBusy) {
    const testing::TempFolder data;
    const testing::ScopedEnvironment data_home("XDG_DATA_HOME", data.path());
    const std::string folder = data.file("下载");
    const std::string file = folder + "/" + demo::find_novel(230001)->title + ".zip";
    std::filesystem::create_directories(folder);
    // The target file already exists with the content "PK". The busy run must leave it as it is.
    testing::write_file(file, "PK");
    {
        // This process holds the lock on the GBK path, so the run in the same process finds the
        // file held and names this process's id.
        const download::FileLock held(text::gbk(file));
        // Without the lock taken, the busy checks below would prove nothing.
        ASSERT_TRUE(held);
        const Outcome busy = run_cli({"--site", site(), "download", "230001", "--to", folder});
        EXPECT_EQ(busy.code, 5);
        EXPECT_NE(busy.err.find("lorevane-cli: novel 230001 is busy: another download is writing"),
                  std::string::npos)
            << busy.err;
        EXPECT_NE(busy.err.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos)
            << busy.err;
        EXPECT_EQ(busy.out, "");
        EXPECT_EQ(testing::read_file(file), "PK");
    }
    // The lock is released at the end of its scope, so the same download now succeeds and writes
    // the whole archive.
    testing::write_file(file, "");
    EXPECT_EQ(run_cli({"--site", site(), "download", "230001", "--to", folder}).code, 0);
    EXPECT_TRUE(testing::read_file(file) == demo::novel_archive(*demo::find_novel(230001)));
}

TEST(CliCommands, DownloadsRecordTheListingSoThatUpdatesAndDownloadingAgainFollowIt) {
    const testing::TempFolder data;
    const testing::ScopedEnvironment data_home("XDG_DATA_HOME", data.path());
    const std::string folder = data.file("下载");
    const demo::Novel downloaded = *demo::find_novel(230001);
    const demo::Novel queued = *demo::find_novel(230002);
    // The queue item keeps its site, so queue run needs no --site.
    ASSERT_EQ(run_cli({"--site", site(), "download", "230001", "--to", folder}).code, 0);
    ASSERT_EQ(run_cli({"--site", site(), "queue", "add", "230002", "--to", folder}).code, 0);
    ASSERT_EQ(run_cli({"queue", "run"}).code, 0);
    {
        const std::unique_ptr<history::History> store =
            history::History::open(settings::history_path(), nullptr);
        // Both ways of downloading store the listing's time and size and the author, as GBK bytes.
        for (const demo::Novel& novel : {downloaded, queued}) {
            const std::optional<history::Record> record =
                store->record(site(), std::to_string(novel.id));
            ASSERT_TRUE(record) << novel.id;
            EXPECT_EQ(record->listing_time, text::gbk(novel.time));
            EXPECT_EQ(record->listing_size, text::gbk(novel.size));
            EXPECT_EQ(record->author, text::gbk(novel.author));
        }
    }

    // At edition 2 every run sees the changed listing. The site goes back to edition 1 before any
    // check.
    testing::demo_site().set_archive_edition(2);
    const Outcome updates = run_cli({"--site", site(), "--json", "updates"});
    const Outcome listed = run_cli({"--site", site(), "--json", "list", "23", "1"});
    const Outcome shown = run_cli({"--site", site(), "list", "23", "1"});
    const Outcome again = run_cli({"--site", site(), "download", "230001", "--to", folder});
    const Outcome added = run_cli({"--site", site(), "queue", "add", "230002", "--to", folder});
    const Outcome ran = run_cli({"queue", "run"});
    testing::demo_site().set_archive_edition(1);

    EXPECT_EQ(updates.code, 0) << updates.err;
    std::vector<std::string> ids;
    for (const auto& update : nlohmann::json::parse(updates.out)) ids.push_back(update["id"]);
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"230001", "230002"}));
    // The list marks both as updated: complete downloads of novels listed with another time now.
    ASSERT_EQ(listed.code, 0) << listed.err;
    int updated = 0;
    const nlohmann::json page = nlohmann::json::parse(listed.out);
    // Only the two downloaded novels are flagged as updated with "complete" as their download
    // state; every other novel shows null.
    for (const auto& novel : page["novels"]) {
        const bool ours = novel["id"] == "230001" || novel["id"] == "230002";
        EXPECT_EQ(novel["update"], ours) << novel["id"];
        EXPECT_EQ(novel["downloaded"], ours ? nlohmann::json("complete") : nlohmann::json())
            << novel["id"];
        updated += ours ? 1 : 0;
    }
    EXPECT_EQ(updated, 2);
    // In the text list an updated novel's line starts with an arrow before its id.
    EXPECT_NE(shown.out.find("\n↑ 230001"), std::string::npos) << shown.out;
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(added.code, 0) << added.err;
    // rfind at position 0 is a starts-with test on the first "added" line.
    EXPECT_EQ(added.out.rfind("加入队列", 0), 0U) << added.out;
    EXPECT_EQ(ran.code, 0) << ran.err;
    // Files are named by the archive's title, not the novel's. The new edition takes the plain
    // name, and the earlier file is kept with the recorded listing time before .zip, e.g. a name
    // of the form title.time.zip.
    for (const demo::Novel& novel : {downloaded, queued}) {
        const std::string archive = novel.id == downloaded.id ? "都市风云" : "繁华风云";
        EXPECT_TRUE(testing::read_file(folder + "/" + archive + ".zip") ==
                    demo::novel_archive(novel, 2))
            << novel.id;
        EXPECT_TRUE(testing::read_file(folder + "/" + archive + "." + novel.time + ".zip") ==
                    demo::novel_archive(novel))
            << novel.id;
    }
}

TEST(CliCommands, AnUnreachableSiteIsExitThree) {
    // Port 1 on the loopback address, with nothing listening there, gives exit 3. Only the
    // presence of "711" in the message is checked.
    const Outcome outcome = run_cli({"--site", "http://127.0.0.1:1", "show", "230001"});
    EXPECT_EQ(outcome.code, 3);
    EXPECT_NE(outcome.err.find("711"), std::string::npos) << outcome.err;
}

// A history that cannot be written, for its file or for its folder, is listed as it is by
// `history` and `queue list`, each run saying once on standard error that downloads are not
// recorded; nothing is moved aside or started anew.
TEST(CliCommands, AHistoryThatCannotBeWrittenIsListedAsItIs) {
    // A read-only history file in a writable folder, and a writable file in a read-only folder.
    const struct {
        const char* name;
        mode_t file_mode;
        mode_t folder_mode;
    } cases[] = {
        {"a read-only file", 0444, 0755},
        {"a read-only folder", 0644, 0555},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempFolder data;
        const testing::ScopedEnvironment data_home("XDG_DATA_HOME", data.path());
        const std::string path = settings::history_path();
        const std::string folder = std::filesystem::path(path).parent_path().string();
        {
            const std::unique_ptr<history::History> store = history::History::open(path, nullptr);
            history::Record record;
            record.site = site();
            record.id = "230001";
            record.title = text::gbk("记下的小说");
            record.path = data.file("a.zip");
            record.state = history::State::complete;
            // Seeds one ended download and one queued item, added while the data is still
            // writable.
            store->download_ended(record);
            ASSERT_TRUE(history::DownloadQueue::open(path)->add(
                {site(), "230002", text::gbk("排队的小说"), data.path(), "", "", ""}));
        }
        ::chmod(data.path().c_str(), 0755);
        // The folder and the file are given to nobody, and the runs happen as nobody. The owner
        // bits of the modes set below then decide what those runs may write.
        ASSERT_TRUE(testing::give_to_nobody(folder));
        ASSERT_TRUE(testing::give_to_nobody(path));
        ::chmod(path.c_str(), c.file_mode);
        ::chmod(folder.c_str(), c.folder_mode);
        const struct {
            std::vector<std::string> arguments;
            const char* shows;
        } runs[] = {
            {{"history"}, "记下的小说"},
            {{"--json", "history"}, "\"230001\""},
            {{"queue", "list"}, "排队的小说"},
            {{"--json", "queue", "list"}, "\"230002\""},
        };
        std::vector<Outcome> outcomes;
        {
            // Only the runs happen as nobody. Their outcomes are kept and checked after the folder
            // is writable again.
            const testing::AsNobody as_nobody;
            for (const auto& run : runs) outcomes.push_back(run_cli(run.arguments));
        }
        ::chmod(folder.c_str(), 0755);
        for (std::size_t i = 0; i < std::size(runs); ++i) {
            SCOPED_TRACE(::testing::PrintToString(runs[i].arguments));
            const Outcome& outcome = outcomes[i];
            EXPECT_EQ(outcome.code, 0) << outcome.err;
            EXPECT_NE(outcome.out.find(runs[i].shows), std::string::npos) << outcome.out;
            // Exactly one line on standard error: the single warning that downloads are not
            // recorded.
            EXPECT_EQ(std::ranges::count(outcome.err, '\n'), 1) << outcome.err;
            EXPECT_NE(outcome.err.find("downloads are not recorded"), std::string::npos)
                << outcome.err;
        }
        // No file was moved aside: no entry in the history's folder has ".broken-" in its name.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_EQ(entry.path().string().find(".broken-"), std::string::npos) << entry.path();
    }
}

// The queue from the command line: novels added once under their archive's title, listed in
// JSON, run to complete files (a JSON line each), removed and cleared; a file that cannot be
// written fails the run with exit 4, as `download` does.
TEST(CliCommands, TheQueueIsAddedListedRunRemovedAndCleared) {
    const testing::TempFolder data;
    const testing::ScopedEnvironment data_home("XDG_DATA_HOME", data.path());
    const std::string folder = data.file("下载");
    // Lists the queue as JSON, expecting exit 0.
    const auto queued = [] {
        const Outcome listed = run_cli({"--json", "queue", "list"});
        EXPECT_EQ(listed.code, 0) << listed.err;
        return nlohmann::json::parse(listed.out);
    };

    // The leading zero of 0230082 is dropped. Each added item prints one line with the id and the
    // archive's title.
    Outcome outcome =
        run_cli({"--site", site(), "queue", "add", "230081", "0230082", "--to", folder});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "加入队列  230081  霓虹之路2\n加入队列  230082  商海之路2\n");
    // Adding an id already queued is not an error: exit 0 with "added" false.
    outcome = run_cli({"--site", site(), "--json", "queue", "add", "230081", "--to", folder});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(nlohmann::json::parse(outcome.out)[0]["added"], false);
    EXPECT_EQ(run_cli({"--site", site(), "queue", "add", "230008", "--to", folder}).code, 1);

    // Items keep the order they were added in, start waiting, and record the folder and site
    // given.
    nlohmann::json items = queued();
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0]["id"], "230081");
    EXPECT_EQ(items[1]["id"], "230082");
    EXPECT_EQ(items[0]["state"], "waiting");
    EXPECT_EQ(items[0]["folder"], folder);
    EXPECT_EQ(items[0]["site"], site());

    // With two jobs both items run. Each ended item prints one JSON line, whose file lies in the
    // folder and whose size equals "bytes".
    outcome = run_cli({"queue", "run", "--jobs", "2"});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    std::istringstream lines(outcome.out);
    int complete = 0;
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json ended = nlohmann::json::parse(line);
        EXPECT_EQ(ended["state"], "complete") << line;
        EXPECT_EQ(ended["sha256"].get<std::string>().size(), 64U) << line;
        const std::string file = ended["file"];
        EXPECT_TRUE(file.starts_with(folder + "/")) << file;
        EXPECT_EQ(testing::read_file(file).size(), ended["bytes"].get<std::size_t>());
        ++complete;
    }
    EXPECT_EQ(complete, 2);

    EXPECT_EQ(run_cli({"--site", site(), "queue", "remove", "230081"}).code, 0);
    // The second removal finds nothing: exit 1.
    EXPECT_EQ(run_cli({"--site", site(), "queue", "remove", "230081"}).code, 1);
    // Clearing removes the one item left and reports its count.
    outcome = run_cli({"queue", "clear"});
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.out, "清除了 1 项\n");
    EXPECT_TRUE(queued().empty());

    // A folder where the file should be: the item fails, with why, and so does the run.
    ASSERT_EQ(run_cli({"--site", site(), "queue", "add", "230083", "--to", folder}).code, 0);
    // A folder stands where the archive would be written. The item fails with a reason, the run
    // exits 4, and the queue keeps the item as failed.
    std::filesystem::create_directories(folder + "/星光之路2.zip");
    outcome = run_cli({"queue", "run"});
    EXPECT_EQ(outcome.code, 4) << outcome.err;
    const nlohmann::json ended = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(ended["state"], "failed");
    EXPECT_FALSE(ended["reason"].is_null());
    EXPECT_EQ(queued()[0]["state"], "failed");
}

// The title is the address's last path segment without its extension. Query and fragment are
// dropped, percent escapes are decoded, and only the last extension goes ("a.b.rar" gives "a.b").
// A segment that is only ".zip" is kept whole, and an empty segment gives "".
TEST(ArchiveTitle, TheArchivesNameWithoutItsExtension) {
    const struct {
        const char* address;
        const char* title;  // UTF-8
    } cases[] = {
        {"http://h/files/1/都市风云.zip", "都市风云"},
        {"http://h/files/1/%B6%BC%CA%D0.zip?x=1#f", "都市"},
        {"http://h/files/1/a.b.rar", "a.b"},
        {"http://h/files/1/.zip", ".zip"},
        {"http://h/files/1/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::to_utf8(archive_title(text::gbk(c.address))), c.title) << c.address;
}

// A given name replaces the archive's title and keeps the archive's extension. Characters not
// allowed in a file name become "_": "a/../b" turns its four characters '/', '.', '.', '/' into
// four underscores. An address with no segment falls back to the id with no extension.
TEST(ArchiveFileName, ANameAndTheArchivesExtensionElseTheAddressesLastSegment) {
    const struct {
        const char* address;
        const char* name;      // UTF-8
        const char* expected;  // UTF-8
    } cases[] = {
        {"http://h/files/1/都市风云.zip", "", "都市风云.zip"},
        // The site escapes its GBK bytes.
        {"http://h/files/1/%B6%BC%CA%D0.zip?x=1#f", "", "都市.zip"},
        {"http://h/files/1/a.rar", "新名", "新名.rar"},
        {"http://h/files/1/a.7z", "a/../b", "a____b.7z"},
        {"http://h/files/1/", "", "230001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Named as every download is, by this title and the address's extension.
        EXPECT_EQ(text::to_utf8(download::download_file_name(
                      download_title(text::gbk(c.address), c.name),
                      download::address_extension(text::gbk(c.address)), "230001")),
                  c.expected);
    }
}

// Each column but the last is padded to its widest cell plus two spaces, counting wide characters
// as two cells. "都市风云" is 8 cells, so "书名" (4 cells) gets 6 spaces. padded never cuts text longer
// than the width.
TEST(AlignedRows, ColumnsAlignByTerminalCellsNotBytes) {
    const std::vector<std::string> lines =
        aligned_rows({{"ID", "书名", "作者"}, {"1", "都市风云", "沈若水"}, {"22", "ab", "c"}});
    EXPECT_EQ(lines, (std::vector<std::string>{"ID  书名      作者", "1   都市风云  沈若水",
                                               "22  ab        c"}));
    EXPECT_EQ(display_width("都市ab"), 6U);
    EXPECT_EQ(padded("都", 4), "都  ");
    EXPECT_EQ(padded("都市风云", 2), "都市风云");
}

}  // namespace
}  // namespace lorevane::cli
