#include "download/archive_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "demo/stored_zip.h"
#include "download/sha256_hasher.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

using testing::TempFolder;

const std::string text_entry = [] {
    std::string text;
    for (int line = 0; line < 2000; ++line) text += "line " + std::to_string(line) + "\r\n";
    return text;
}();
const std::string archive = demo::stored_zip("书.txt", text_entry, 2024, 6, 27);

std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    return bytes;
}

// What makes a file whole: an archive named as one reads to its end with every checksum right
// and has the server's size; a file of another kind has the server's size.
TEST(ArchiveCheckTest, AFileIsWholeOnlyWhenProvenWhole) {
    const auto size = [](const std::string& bytes) {
        return std::optional<std::int64_t>(static_cast<std::int64_t>(bytes.size()));
    };
    const std::string random(archive.size(), '\x9c');
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> full_size;
        bool whole;
        const char* problem_holds;
    };
    const Case cases[] = {
        {"the archive", "a.zip", archive, size(archive), true, ""},
        {"the archive, the server's size untold", "a.ZIP", archive, std::nullopt, true, ""},
        {"a byte of the entry flipped", "a.zip", flipped(archive, 500), size(archive), false,
         "CRC"},
        {"cut short", "a.zip", archive.substr(0, archive.size() / 2), std::nullopt, false, ""},
        {"cut short, the server's size told", "a.zip", archive.substr(0, archive.size() / 2),
         size(archive), false, "bytes, the server's file"},
        {"longer than the server's", "a.zip", archive + "tail", size(archive), false,
         "bytes, the server's file"},
        {"random bytes of the archive's size", "a.zip", random, size(archive), false,
         "not an archive"},
        {"a web page", "a.7z", "<html><body>please log in</body></html>", std::nullopt, false,
         "not an archive"},
        {"empty", "a.rar", "", std::nullopt, false, "not an archive"},
        {"another kind of file, the server's size", "a.txt", random, size(random), true, ""},
        {"another kind of file, another size", "a.txt", random, size(archive + "x"), false,
         "bytes"},
        {"another kind of file, no size told", "a", "hello", std::nullopt, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.file(c.name);
        testing::write_file(path, c.bytes);
        const ArchiveCheck check = check_archive(path, c.full_size);
        EXPECT_EQ(check.whole, c.whole) << check.problem;
        EXPECT_EQ(check.problem.empty(), c.whole) << check.problem;
        EXPECT_NE(check.problem.find(c.problem_holds), std::string::npos) << check.problem;
    }
}

TEST(ArchiveCheckTest, OnlyARegularFileIsChecked) {
    TempFolder folder;
    testing::write_file(folder.file("a.zip"), archive);
    ASSERT_EQ(::symlink(folder.file("a.zip").c_str(), folder.file("link.zip").c_str()), 0);
    EXPECT_FALSE(check_archive(folder.file("link.zip"), std::nullopt).whole);
    EXPECT_FALSE(check_archive(folder.file("missing.zip"), std::nullopt).whole);
    EXPECT_FALSE(check_archive(folder.path(), std::nullopt).whole);
}

// Told from the fewest bytes that can tell it, so that a body is held back no longer.
TEST(ArchiveCheckTest, MarkupIsToldFromArchives) {
    for (const char* page : {"<!DOCTYPE html><html>", "<h", " \r\n<HTML>", "<?xml version",
                             "\xEF\xBB\xBF<head>", "<!-- login -->"}) {
        EXPECT_EQ(starts_like_markup(page), true) << page;
    }
    for (const char* other : {"PK\x03\x04", "P", "Rar!\x1a\x07", "7z\xBC\xAF\x27\x1C", "< a",
                              "hello <html>", "\xEF\xBB\xBFPK"}) {
        EXPECT_EQ(starts_like_markup(other), false) << other;
    }
    for (const char* too_few : {"", " \r\n", "<", "  <", "\xEF\xBB"}) {
        EXPECT_EQ(starts_like_markup(too_few), std::nullopt) << too_few;
    }
}

// A damaged file is renamed beside itself under its time, never over another file.
TEST(ArchiveCheckTest, ADamagedFileIsMovedAsideAndNothingIsLost) {
    const testing::ScopedEnvironment zone("TZ", "CST-8");
    TempFolder folder;
    const std::string path = folder.file(text::gbk("都市风云.zip"));
    const std::string first_aside = folder.file(text::gbk("都市风云.damaged-20240627-120000.zip"));
    testing::write_file(text::to_utf8(first_aside), "older");
    testing::write_file(text::to_utf8(path), "bad");
    std::string error;
    // 2024-06-27 12:00:00 in UTC+8.
    const std::string aside = move_aside_damaged(path, 1719460800, error);
    EXPECT_EQ(aside, folder.file(text::gbk("都市风云.damaged-20240627-120000-2.zip"))) << error;
    EXPECT_EQ(testing::read_file(text::to_utf8(aside)), "bad");
    EXPECT_EQ(testing::read_file(text::to_utf8(first_aside)), "older");
    EXPECT_FALSE(std::filesystem::exists(text::to_utf8(path)));
    EXPECT_EQ(move_aside_damaged(path, 1719460800, error), "");
    EXPECT_FALSE(error.empty());
}

// The digest of the bytes as they were added, whatever the pieces, across the hashing
// thread's blocks, and afresh after a restart.
TEST(Sha256HasherTest, DigestOfTheBytesAddedSinceTheRestart) {
    Sha256Hasher hasher;
    EXPECT_EQ(hasher.finish(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    hasher.add("abc");
    EXPECT_EQ(hasher.finish(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    hasher.add("stale");
    hasher.restart();
    const std::string million(1000000, 'a');
    for (std::size_t at = 0; at < million.size(); at += 10240)
        hasher.add(std::string_view(million).substr(at, 10240));
    EXPECT_EQ(hasher.finish(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Three blocks and some: pieces and one piece give the same digest.
    const std::string long_text(3 * (1 << 20) + 77, 'q');
    hasher.add(long_text);
    const std::string whole = hasher.finish();
    for (std::size_t at = 0; at < long_text.size(); at += 4096)
        hasher.add(std::string_view(long_text).substr(at, 4096));
    EXPECT_EQ(hasher.finish(), whole);
    EXPECT_EQ(whole.size(), 64u);
}

}  // namespace
}  // namespace lorevane::download
