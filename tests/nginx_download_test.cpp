#include <gtest/gtest.h>

#include <random>
#include <string>

#include "download/file_downloader.h"
#include "support/nginx_server.h"
#include "support/temp_folder.h"

// The downloader against a real web server: its range requests are understood, an
// interrupted download resumes to the same bytes, and a whole file counts as done.
namespace lorevane::download {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::string random_bytes(std::size_t size) {
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

TEST(NginxDownloadTest, InterruptedDownloadResumesToTheSameBytes) {
    TempFolder site;
    TempFolder work;
    TempFolder downloads;
    const std::string archive = random_bytes(3 * 1024 * 1024 + 123);
    write_file(site.file("novel.bin"), archive);
    testing::NginxServer nginx(site.path(), work.path());
    ASSERT_TRUE(nginx.running()) << nginx.error();

    net::Session session;
    FileDownloader downloader(session);
    std::string path = downloads.file("novel.bin");
    ASSERT_TRUE(downloader.prepare(nginx.url("/novel.bin"), path));
    EXPECT_FALSE(downloader.transfer(
        [&] {
            if (downloader.downloaded_bytes() >= 1024 * 1024) downloader.stop();
        },
        {}));
    const std::string part = read_file(path);
    ASSERT_GE(part.size(), 1024u * 1024u);
    ASSERT_LT(part.size(), archive.size());
    EXPECT_EQ(part, archive.substr(0, part.size()));

    // The server answers the range: the first piece continues the partial file.
    ASSERT_TRUE(downloader.prepare(nginx.url("/novel.bin"), path));
    std::int64_t first_seen = -1;
    int first_percent = -1;
    EXPECT_TRUE(downloader.transfer(
        [&] {
            if (first_seen >= 0) return;
            first_seen = downloader.downloaded_bytes();
            first_percent = static_cast<int>(downloader.percent_done());
        },
        {}));
    downloader.stop();
    EXPECT_GT(first_seen, static_cast<std::int64_t>(part.size()));
    EXPECT_GE(first_percent, static_cast<int>(part.size() * 100 / archive.size()));
    EXPECT_EQ(downloader.total_bytes(), static_cast<std::int64_t>(archive.size()));
    EXPECT_TRUE(read_file(path) == archive);

    // Whole already: the server refuses the range with the file's size, which is success.
    ASSERT_TRUE(downloader.prepare(nginx.url("/novel.bin"), path));
    EXPECT_TRUE(downloader.transfer([] { ADD_FAILURE() << "nothing is to be written"; }, {}));
    downloader.stop();
    EXPECT_TRUE(read_file(path) == archive);

    // Longer than the server's file: not this file, left alone.
    write_file(path, archive + "extra");
    ASSERT_TRUE(downloader.prepare(nginx.url("/novel.bin"), path));
    EXPECT_FALSE(downloader.transfer({}, {}));
    downloader.stop();
    EXPECT_TRUE(read_file(path) == archive + "extra");
}

}  // namespace
}  // namespace lorevane::download
