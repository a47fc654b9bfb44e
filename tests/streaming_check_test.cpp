#include "download/streaming_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "demo/stored_zip.h"
#include "download/archive_check.h"
#include "download/download_record.h"
#include "download/file_downloader.h"
#include "download/zip_directory.h"
#include "net/session.h"
#include "support/scripted_server.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

using testing::http_reply;
using testing::ScriptedServer;
using testing::TempFolder;

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A rar (the 1.5-4 format) of one stored file: marker, archive header, file header and data,
// end of archive; each header carries the low half of its CRC-32.
std::string stored_rar(std::string_view name, std::string_view content) {
    const auto block = [](int type, int flags, std::string_view rest) {
        const std::string body = le(static_cast<std::uint64_t>(type), 1) +
                                 le(static_cast<std::uint64_t>(flags), 2) + le(7 + rest.size(), 2) +
                                 std::string(rest);
        return le(zip_crc32(0, body) & 0xFFFF, 2) + body;
    };
    const std::string file = le(content.size(), 4) + le(content.size(), 4) + le(3, 1) +
                             le(zip_crc32(0, content), 4) + le(0x58210000, 4) + le(20, 1) +
                             le(0x30, 1) + le(name.size(), 2) + le(0x81A4, 4) + std::string(name);
    return std::string("Rar!\x1A\x07\x00", 7) + block(0x73, 0, std::string(6, '\0')) +
           block(0x74, 0x8000, file) + std::string(content) + block(0x7B, 0x4000, "");
}

std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
}

TEST(StreamingCheckTest, ZipCrcGoesEightBytesAStepAndAgreesByteByByte) {
    const std::string bytes = random_bytes(1000, 7);
    for (const std::size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 999}) {
        const std::string_view part(bytes.data(), size);
        EXPECT_EQ(zip_crc32(0, part), demo::zip_crc32(part)) << size;
        // Carried on across a split, as the blocks of an entry pass.
        for (const std::size_t split : {std::size_t{0}, size / 3, size})
            EXPECT_EQ(zip_crc32(zip_crc32(0, part.substr(0, split)), part.substr(split)),
                      demo::zip_crc32(part))
                << size << " split at " << split;
    }
}

// What the download ends with is what the full read-through says of the same bytes: the same
// ending, the same reason; the read after the last byte is skipped only for an archive that
// passed whole as it arrived.
TEST(StreamingCheckTest, EachArchiveEndsAsTheFullReadSaysIt) {
    // More than one of the hasher's blocks, so that the entry's data spans them.
    const std::string content = random_bytes(1024 * 1024 + 300001, 1);
    const std::string zip = demo::stored_zip("a.txt", content, 2024, 1, 2);
    const std::string rar = stored_rar("a.txt", content);
    const std::string fixtures = LOREVANE_TEST_ARCHIVES;
    struct Case {
        std::string what;
        std::string name;
        std::string on_disk;        // bytes there before the download
        std::string served;         // the body of a 200 reply, or of a 206 after `on_disk`
        std::optional<bool> whole;  // none: as the full read finds it
        bool streamed;              // decided without the full read
    };
    std::vector<Case> cases = {
        {"a whole zip", "a.zip", "", zip, true, true},
        {"a whole zip resumed", "a.zip", zip.substr(0, 700000), zip.substr(700000), true, true},
        {"a zip damaged in the middle", "a.zip", "", flipped(zip, zip.size() / 2), false, false},
        {"a zip cut short", "a.zip", "", zip.substr(0, zip.size() / 2), false, false},
        {"a zip whose directory is damaged", "a.zip", "", flipped(zip, zip.size() - 30), false,
         false},
        {"a whole rar", "a.rar", "", rar, true, true},
        {"a rar whose header is damaged", "a.rar", "", flipped(rar, 30), false, false},
        // The archive library checks no CRC-32 of a stored rar entry's data: both reads take it.
        {"a rar damaged in the middle", "a.rar", "", flipped(rar, rar.size() / 2), std::nullopt,
         true},
        {"a rar cut short", "a.rar", "", rar.substr(0, rar.size() / 2), false, false},
        {"a file that is no archive", "a.bin", "", content, true, false},
    };
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".zip" || entry.path().extension() == ".7z") {
            const bool clean = name == "stored.zip" || name == "deflated.zip" ||
                               name == "descriptor.zip" || name == "empty.zip" ||
                               name == "gbk_name.zip" || name == "reordered.zip" ||
                               name == "zip64.zip";
            cases.push_back({name, "a" + entry.path().extension().string(), "",
                             testing::read_file(entry.path().string()), std::nullopt, clean});
        }
    }
    net::Session session;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string whole_file = c.on_disk + c.served;
        // The full read-through of the same bytes.
        const std::string copy = folder.file("copy-" + c.name);
        testing::write_file(copy, whole_file);
        const ArchiveCheck full = check_archive(copy, static_cast<std::int64_t>(whole_file.size()));
        EXPECT_EQ(c.whole.value_or(full.whole), full.whole) << full.problem;
        // A verification of the same file, hashed and checked in one read, says the same.
        history::Record record;
        record.path = copy;
        record.bytes = static_cast<std::int64_t>(whole_file.size());
        record.state = history::State::complete;
        record.sha256 = file_sha256(copy);
        const Verification verification = verify_download(record);
        EXPECT_EQ(verification.finding, full.whole ? Finding::whole : Finding::damaged);
        EXPECT_EQ(verification.problem, full.problem);

        ScriptedServer server;
        if (c.on_disk.empty()) {
            server.add_reply(http_reply("HTTP/1.1 200 OK", {}, c.served));
        } else {
            server.add_reply(http_reply(
                "HTTP/1.1 206 Partial Content",
                {"Content-Range: bytes " + std::to_string(c.on_disk.size()) + "-" +
                 std::to_string(whole_file.size() - 1) + "/" + std::to_string(whole_file.size())},
                c.served));
        }
        std::string path = folder.file(c.name);
        testing::write_file(path, c.on_disk);
        FileDownloader downloader(session);
        ASSERT_TRUE(downloader.prepare(server.url("/" + c.name), path));
        EXPECT_EQ(downloader.transfer({}, {}), full.whole) << downloader.failure_text();
        EXPECT_EQ(downloader.ending(), full.whole ? Ending::complete : Ending::damaged);
        EXPECT_EQ(downloader.encrypted(), full.encrypted);
        EXPECT_EQ(downloader.checked_as_it_arrived(), c.streamed);
        if (full.whole) {
            EXPECT_EQ(downloader.sha256(), file_sha256(path));
        } else {
            EXPECT_TRUE(downloader.failure_text().starts_with(
                "the archive is damaged: " + text::to_gbk(full.problem) + ";"))
                << downloader.failure_text() << "\n"
                << full.problem;
            EXPECT_TRUE(testing::read_file(downloader.moved_to()) == whole_file);
        }
    }
}

// Bytes that no longer follow on from those the forward read took (the reply replaced the file,
// the transfer began again) leave the decision to the full read, which finds the file whole.
TEST(StreamingCheckTest, ARestartedTransferIsReadThroughAfterItsLastByte) {
    const std::string zip = demo::stored_zip("a.txt", random_bytes(2 * 1024 * 1024, 2), 2024, 1, 2);
    net::Session session;
    TempFolder folder;
    ScriptedServer server;
    // The resume's range is answered with the whole file.
    server.add_reply(http_reply("HTTP/1.1 200 OK", {}, zip));
    std::string path = folder.file("a.zip");
    testing::write_file(path, random_bytes(1500000, 3));
    FileDownloader downloader(session);
    ASSERT_TRUE(downloader.prepare(server.url("/a.zip"), path));
    EXPECT_TRUE(downloader.transfer({}, {})) << downloader.failure_text();
    EXPECT_FALSE(downloader.checked_as_it_arrived());
    EXPECT_TRUE(testing::read_file(path) == zip);
    EXPECT_EQ(downloader.sha256(), file_sha256(path));

    // The check given bytes, then told they start over: never clean.
    StreamingCheck check;
    check.start();
    std::string block = zip;
    check.add(block);
    check.abandon();
    EXPECT_FALSE(check.finish().clean);
    check.start();
    block = zip;
    check.add(block);
    const StreamedRead read = check.finish();
    EXPECT_TRUE(read.clean);
    EXPECT_EQ(read.format, StreamedRead::Format::zip);
    ASSERT_EQ(read.seen.size(), 1u);
    EXPECT_EQ(read.seen[0].name, "a.txt");
}

}  // namespace
}  // namespace lorevane::download
