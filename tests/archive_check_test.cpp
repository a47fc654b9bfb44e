/*
 * Tests check_archive's verdict on downloaded files, the ZIP central-directory reader, and the
 * comparison of a forward read against that directory. It also tests markup sniffing from a body's
 * first bytes, moving a damaged file aside, and the SHA-256 hasher. Archives come from a generated
 * stored zip, from fixtures under LOREVANE_TEST_ARCHIVES, and from those bytes patched at fixed
 * ZIP header offsets. Each file case writes its bytes into a fresh temporary folder under a name
 * whose extension selects the kind of check. It then compares the whole flag, the problem text
 * and, for zips, the encrypted flag.
 */
#include "download/archive_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo/stored_zip.h"
#include "download/download_record.h"
#include "download/sha256_hasher.h"
#include "download/zip_directory.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

using testing::TempFolder;

// 2000 lines of "line N\r\n" come to 80 + 810 + 9000 + 11000 = 20890 bytes. So offset 500, and a
// cut at half the archive, both fall inside the entry's data.
const std::string text_entry = [] {
    std::string text;
    for (int line = 0; line < 2000; ++line) text += "line " + std::to_string(line) + "\r\n";
    return text;
}();
const std::string archive = demo::stored_zip("书.txt", text_entry, 2024, 6, 27);

// Takes the bytes by value and toggles bit 5 of one byte, so exactly one byte differs. An ASCII
// letter changes case, for example 'l' becomes 'L'.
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
    // Same length as the archive, so a size check alone would pass it; only reading it as an
    // archive can reject it.
    const std::string random(archive.size(), '\x9c');
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> full_size;
        bool whole;
        const char* problem_holds;
    };
    // An empty problem_holds is found at position 0 of any text, so those cases check only the
    // whole flag. The names show two things. The kind is chosen by extension regardless of case
    // (a.ZIP). a.txt or a bare name gets only the size check.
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
        // A fresh folder per case, so no file from an earlier case remains.
        TempFolder folder;
        const std::string path = folder.file(c.name);
        testing::write_file(path, c.bytes);
        const ArchiveCheck check = check_archive(path, c.full_size);
        EXPECT_EQ(check.whole, c.whole) << check.problem;
        // The problem text is empty exactly when the file is whole.
        EXPECT_EQ(check.problem.empty(), c.whole) << check.problem;
        EXPECT_NE(check.problem.find(c.problem_holds), std::string::npos) << check.problem;
    }
}

std::string archive_fixture(const std::string& name) {
    // LOREVANE_TEST_ARCHIVES must be defined by the build as the fixture folder.
    return testing::read_file(std::string(LOREVANE_TEST_ARCHIVES) + "/" + name);
}

// The bytes with `value` written little-endian over `width` bytes at `at`.
std::string patched(std::string bytes, std::size_t at, std::uint64_t value, int width) {
    // Example: value 0x12345678 with width 4 writes the bytes 78 56 34 12. at + width must not
    // exceed the length.
    for (int n = 0; n < width; ++n) bytes[at + n] = static_cast<char>((value >> (8 * n)) & 0xFF);
    return bytes;
}

// Where the central directory's entry for `name` starts, and the local header's for it.
std::size_t directory_entry(const std::string& zip, std::string_view name) {
    // Walks each central-directory signature, searching again from four bytes on so the same one
    // is not found twice. It compares the name stored 46 bytes in. When none matches, it records a
    // failure without stopping and returns 0.
    for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos;
         at = zip.find("PK\x01\x02", at + 4)) {
        if (zip.compare(at + 46, name.size(), name) == 0) return at;
    }
    ADD_FAILURE() << "no directory entry " << name;
    return 0;
}

std::size_t local_header(const std::string& zip, std::string_view name) {
    for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos;
         at = zip.find("PK\x03\x04", at + 4)) {
        // The same scan over local-header signatures, whose name starts 30 bytes in.
        if (zip.compare(at + 30, name.size(), name) == 0) return at;
    }
    ADD_FAILURE() << "no local header " << name;
    return 0;
}

// Offsets of fields in a central-directory entry.
constexpr std::size_t directory_method = 10;
constexpr std::size_t directory_crc = 16;
constexpr std::size_t directory_compressed_size = 20;
constexpr std::size_t directory_name = 46;
// A case zeroes this field in 书.txt's entry, so it points at a.txt's header at 0.
constexpr std::size_t directory_local_offset = 42;

// Zips whose directory agrees with their entries, encrypted archives, and archives that lie about
// themselves: whole (and encrypted), or damaged with the entry or the record at fault named.
TEST(ArchiveCheckTest, AZipIsWholeOnlyWhenItsDirectoryAgreesWithItsEntries) {
    const std::string stored = archive_fixture("stored.zip");
    const std::string deflated = archive_fixture("deflated.zip");
    const std::string descriptor = archive_fixture("descriptor.zip");
    const std::string zip64 = archive_fixture("zip64.zip");
    const std::string empty = archive_fixture("empty.zip");
    const std::size_t stored_a = directory_entry(stored, "a.txt");
    const std::size_t deflated_a = directory_entry(deflated, "a.txt");
    // The end record is the last 22 bytes only while stored.zip has no archive comment. Its two
    // entry counts sit 8 and 10 bytes in.
    const std::size_t end_record = stored.size() - 22;
    // zip64.zip's directory entry keeps the uncompressed size in its zip64 field, the first
    // value after the field's id and length; its locator sits before the end record.
    const std::size_t zip64_entry = directory_entry(zip64, "z.txt");
    // Worked: 46 fixed bytes, plus 5 for the name z.txt, plus 4 for the extra field's id and
    // length. The size therefore starts 55 bytes past the entry.
    const std::size_t zip64_uncompressed = zip64_entry + directory_name + 5 + 4;
    // The 20-byte locator ends where the 22-byte end record begins. Its bytes 8 to 15 give the
    // zip64 end record's offset, which a case zeroes.
    const std::size_t zip64_locator = zip64.size() - 22 - 20;
    struct Case {
        const char* what;
        std::string bytes;
        bool whole;
        bool encrypted;
        const char* problem_holds;
    };
    // The first twelve cases are whole, the four encrypted ones flagged as such; the rest are
    // damaged. The byte at 30 + 5 is a.txt's first data byte: 30 fixed header bytes plus a 5-byte
    // name. Prefixing "junk" shifts everything 4 bytes, so the end record's directory offset falls
    // short. In the empty archive, the offset field 16 bytes into the end record is set to 4, past
    // the junk, yet the file still holds more than the record.
    const Case cases[] = {
        {"stored entries, one named in UTF-8", stored, true, false, ""},
        {"a deflated entry and a folder", deflated, true, false, ""},
        {"sizes and CRC-32 after the data", descriptor, true, false, ""},
        {"no entries, only the end record", empty, true, false, ""},
        {"zip64 records", zip64, true, false, ""},
        {"a GBK name with a backslash", archive_fixture("gbk_name.zip"), true, false, ""},
        {"a directory in another order than the entries", archive_fixture("reordered.zip"), true,
         false, ""},
        {"a 7z", archive_fixture("plain.7z"), true, false, ""},
        {"a zip encrypted the traditional way", archive_fixture("zipcrypto.zip"), true, true, ""},
        {"a zip encrypted with AES", archive_fixture("aes.zip"), true, true, ""},
        {"a 7z of encrypted entries", archive_fixture("encrypted.7z"), true, true, ""},
        {"a 7z with encrypted headers", archive_fixture("encrypted_headers.7z"), true, true, ""},

        {"the directory's CRC-32 differs from the local header's (found by fuzzing)",
         archive_fixture("zip_cd_crc_disagrees.zip"), false, false,
         "a.txt: the directory's CRC-32 differs from the local header's"},
        {"cut inside the directory", archive_fixture("zip_cut_in_central_directory.zip"), false,
         false, "no end-of-central-directory record"},
        {"a directory displaced, no entries read",
         archive_fixture("zip_directory_displaced_empty.zip"), false, false,
         "the central directory is not where the end record points"},
        {"a stored entry's CRC-32 changed in the directory",
         patched(stored, stored_a + directory_crc, 0x12345678, 4), false, false,
         "a.txt: the directory's CRC-32 differs from the local header's"},
        {"a deflated entry's CRC-32 changed in the directory",
         patched(deflated, deflated_a + directory_crc, 0x12345678, 4), false, false,
         "a.txt: the directory's CRC-32 differs from the local header's"},
        {"a stored entry's compressed size changed in the directory",
         patched(stored, stored_a + directory_compressed_size, 11, 4), false, false,
         "a.txt: the directory's compressed size differs from the local header's"},
        {"a deflated entry's compressed size changed in the directory",
         patched(deflated, deflated_a + directory_compressed_size, 100, 4), false, false,
         "a.txt: the directory's compressed size differs from the local header's"},
        {"a stored entry's name changed in the directory",
         patched(stored, stored_a + directory_name, 'b', 1), false, false,
         "b.txt: the local header's name differs from the directory's (a.txt)"},
        {"a deflated entry's name changed in the directory",
         patched(deflated, deflated_a + directory_name, 'b', 1), false, false,
         "b.txt: the local header's name differs from the directory's (a.txt)"},
        {"a deflated entry said to be stored in the directory",
         patched(deflated, deflated_a + directory_method, 0, 2), false, false,
         "a.txt: the local header and the directory disagree on its compression method"},
        {"a stored entry's name changed in its local header",
         patched(stored, local_header(stored, "a.txt") + 30, 'c', 1), false, false,
         "a.txt: the local header's name differs from the directory's (c.txt)"},
        {"the directory's CRC-32 wrong where only the data descriptor has one",
         patched(descriptor, directory_entry(descriptor, "a.txt") + directory_crc, 0x12345678, 4),
         false, false, "a.txt: "},
        {"a zip64 entry's uncompressed size changed in the directory",
         patched(zip64, zip64_uncompressed, 13, 8), false, false,
         "z.txt: the directory's uncompressed size differs from the local header's"},
        {"a zip64 locator that points elsewhere", patched(zip64, zip64_locator + 8, 0, 8), false,
         false, "the zip64 end record is not where its locator points"},
        {"a byte of stored data changed", flipped(stored, 30 + 5), false, false, "a.txt: "},
        {"the end record counts an entry more",
         patched(patched(stored, end_record + 8, 3, 2), end_record + 10, 3, 2), false, false,
         "the central directory holds 2 entries where the end record counts 3"},
        {"bytes after the end record", stored + "junk", false, false,
         "no end-of-central-directory record"},
        {"bytes before the archive", "junk" + stored, false, false,
         "the central directory is not where the end record points"},
        {"two entries at one local header",
         patched(stored, directory_entry(stored, "书.txt") + directory_local_offset, 0, 4), false,
         false, "its data runs into the local header of"},
        {"no entries after other bytes", patched("junk" + empty, 4 + 16, 4, 4), false, false,
         "an archive of no entries holds more than its end record"},
        {"a name marked as UTF-8 that is not", text::replace_all(stored, "书", "\xFF\xB9\xA6"),
         false, false, "its name is marked as UTF-8 but is not"},
        {"a symbolic link", archive_fixture("symlink.zip"), false, false, "link: a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An ASSERT here ends the whole test, not just this case, when a case's bytes are empty.
        ASSERT_FALSE(c.bytes.empty());
        TempFolder folder;
        // The extension chooses the check, so 7z fixtures, which begin with "7z", are named .7z
        // and the rest .zip.
        const std::string path = folder.file(c.bytes.starts_with("7z") ? "a.7z" : "a.zip");
        testing::write_file(path, c.bytes);
        const ArchiveCheck check = check_archive(path, std::nullopt);
        EXPECT_EQ(check.whole, c.whole) << check.problem;
        EXPECT_EQ(check.problem.empty(), c.whole);
        // Encryption is reported alongside a whole verdict, not as damage.
        EXPECT_EQ(check.encrypted, c.encrypted);
        EXPECT_NE(check.problem.find(c.problem_holds), std::string::npos) << check.problem;
    }
}

// A complete download's file is looked at again with the same check: an encrypted archive is
// whole, one whose directory lies is damaged with the entry named.
TEST(ArchiveCheckTest, VerifyingADownloadTakesTheSameCheck) {
    // Two encrypted archives, which must count as whole, and one whose directory disagrees with
    // its local header.
    for (const char* name : {"zipcrypto.zip", "encrypted.7z", "zip_cd_crc_disagrees.zip"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const std::string bytes = archive_fixture(name);
        history::Record record;
        // Keeps the fixture's extension so the check reads the file as the same kind of archive.
        record.path =
            folder.file(std::string("novel") + std::filesystem::path(name).extension().string());
        testing::write_file(record.path, bytes);
        record.bytes = static_cast<std::int64_t>(bytes.size());
        record.state = history::State::complete;
        // The stored digest comes from the file itself, so it agrees with the bytes on disk.
        record.sha256 = file_sha256(record.path);
        const Verification verification = verify_download(record);
        // Fixtures whose names start with zip_ are the ones whose directory disagrees with their
        // entries.
        const bool lies = std::string_view(name).starts_with("zip_");
        EXPECT_EQ(verification.finding, lies ? Finding::damaged : Finding::whole);
        EXPECT_EQ(verification.problem,
                  lies ? "a.txt: the directory's CRC-32 differs from the local header's" : "");
    }
}

// The directory as stored; no prefix of an archive has one to trust.
TEST(ZipDirectoryTest, EntriesAsStoredAndNoneFromACutFile) {
    const std::string stored = archive_fixture("stored.zip");
    const ZipDirectory directory = read_zip_directory(stored);
    ASSERT_EQ(directory.problem, "");
    ASSERT_EQ(directory.entries.size(), 2u);
    EXPECT_EQ(directory.entries[0].name, "a.txt");
    EXPECT_FALSE(directory.entries[0].utf8_name);
    EXPECT_EQ(directory.entries[0].crc32, demo::zip_crc32("hello world\n"));
    EXPECT_EQ(directory.entries[0].compressed_size, 12u);
    EXPECT_EQ(directory.entries[0].uncompressed_size, 12u);
    EXPECT_EQ(directory.entries[0].local_header_offset, 0u);
    EXPECT_EQ(directory.entries[1].name, "书.txt");
    EXPECT_TRUE(directory.entries[1].utf8_name);
    EXPECT_FALSE(directory.entries[1].encrypted);
    // Worked: a.txt's 30-byte header, 5-byte name and 12 bytes of "hello world\n" put 书.txt's
    // header at 47.
    EXPECT_EQ(directory.entries[1].local_header_offset, 30u + 5 + 12);

    // Whether the CRC-32 that a reader checks the data against, from the local header or the
    // data descriptor, is the directory's.
    EXPECT_TRUE(directory.entries[0].crc32_in_local_data);
    EXPECT_TRUE(
        read_zip_directory(archive_fixture("descriptor.zip")).entries.at(0).crc32_in_local_data);
    std::string no_local_crc = stored;
    // Zeroes the 4 bytes at 14, the CRC-32 field of a.txt's local header at offset 0. The
    // directory still reads without a problem; only a.txt's flag turns false.
    no_local_crc.replace(14, 4, 4, '\0');
    const ZipDirectory without = read_zip_directory(no_local_crc);
    ASSERT_EQ(without.problem, "");
    EXPECT_FALSE(without.entries[0].crc32_in_local_data);
    EXPECT_TRUE(without.entries[1].crc32_in_local_data);

    const ZipDirectory zip64 = read_zip_directory(archive_fixture("zip64.zip"));
    ASSERT_EQ(zip64.problem, "");
    ASSERT_EQ(zip64.entries.size(), 1u);
    EXPECT_EQ(zip64.entries[0].uncompressed_size, 12u);
    EXPECT_TRUE(read_zip_directory(archive_fixture("zipcrypto.zip")).entries.at(0).encrypted);

    // Every proper prefix of both archives, from 0 bytes up to one short of the whole, must give a
    // problem and no entries.
    for (const std::string& whole : {stored, archive_fixture("zip64.zip")}) {
        for (std::size_t size = 0; size < whole.size(); ++size) {
            const ZipDirectory cut = read_zip_directory(std::string_view(whole).substr(0, size));
            EXPECT_NE(cut.problem, "") << size;
            EXPECT_TRUE(cut.entries.empty()) << size;
        }
    }
}

// What a forward read met, against the directory: the comparison a reader that collects the
// entries as the bytes pass makes at the end.
TEST(ZipDirectoryTest, AForwardReadAgreesWithTheDirectoryEntryByEntry) {
    // Built by hand. The directory holds dir\b.txt as encrypted, as the last case's message shows.
    ZipDirectory directory;
    // Listed out of the file's order: the comparison takes them in the order of their headers.
    directory.entries = {
        {"dir\\b.txt", false, true, 8, 0x0BADF00D, 40, 28, 100},
        {"a.txt", false, false, 0, 0x3610A686, 5, 5, 0},
    };
    // a agrees with the directory's a.txt in sizes and CRC-32. b is the encrypted entry with no
    // compressed size counted. Its name dir/b.txt/ counts as the directory's dir\b.txt, since the
    // first case passes.
    const ForwardEntry a{"a.txt", false, 5, 5, 0x3610A686};
    const ForwardEntry b{"dir/b.txt/", true, std::nullopt, 0, 0};
    // Copies an entry, applies one change and returns the copy, so each case alters a single
    // field.
    const auto with = [](ForwardEntry entry, auto change) {
        change(entry);
        return entry;
    };
    struct Case {
        const char* what;
        std::vector<ForwardEntry> seen;
        const char* problem;
    };
    // Forward entries are matched position by position against the directory's entries taken in
    // header order. So swapping a and b reports a.txt, the entry expected first.
    const Case cases[] = {
        {"the same entries", {a, b}, ""},
        {"the size not counted",
         {with(a, [](ForwardEntry& e) { e.compressed_size.reset(); }), b},
         ""},
        {"an entry fewer", {a}, "the archive reader met 1 entries, the central directory lists 2"},
        {"an entry more",
         {a, b, a},
         "the archive reader met 3 entries, the central directory lists 2"},
        {"in another order", {b, a}, "a.txt: the archive reader met dir/b.txt/ in its place"},
        {"another name",
         {with(a, [](ForwardEntry& e) { e.name = "x.txt"; }), b},
         "a.txt: the archive reader met x.txt in its place"},
        {"more stored data",
         {with(a, [](ForwardEntry& e) { e.compressed_size = 6; }), b},
         "a.txt: 6 bytes of its stored data were read, the directory says 5"},
        {"other data",
         {with(a, [](ForwardEntry& e) { e.uncompressed_size = 4; }), b},
         "a.txt: its data came to 4 bytes, the directory says 5"},
        {"another CRC-32",
         {with(a, [](ForwardEntry& e) { e.crc32 = 1; }), b},
         "a.txt: the CRC-32 of its data differs from the directory's"},
        {"read although encrypted",
         {a, with(b, [](ForwardEntry& e) { e.encrypted = false; })},
         "dir\\b.txt: the archive reader and the directory disagree on its encryption"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(forward_read_problem(c.seen, directory), c.problem);
    }

    // A reader that checked the data against the local header's CRC-32 computes none of its own:
    // enough only where that CRC-32 is the directory's.
    const ForwardEntry unchecked = with(a, [](ForwardEntry& e) { e.crc32.reset(); });
    // entries[1] is the directory's a.txt, and its CRC-32 is not the one in the local data. A
    // reader that computed no CRC-32 of its own has therefore checked nothing the directory gives.
    EXPECT_EQ(forward_read_problem({unchecked, b}, directory),
              "a.txt: its data was checked against a CRC-32 that the directory does not give");
    // Once a.txt's CRC-32 is the one in the local data, the reader's own check counts and no
    // problem remains.
    directory.entries[1].crc32_in_local_data = true;
    EXPECT_EQ(forward_read_problem({unchecked, b}, directory), "");
}

TEST(ArchiveCheckTest, OnlyARegularFileIsChecked) {
    TempFolder folder;
    testing::write_file(folder.file("a.zip"), archive);
    // A symbolic link to a valid archive is still refused, as are a missing path and a folder.
    ASSERT_EQ(::symlink(folder.file("a.zip").c_str(), folder.file("link.zip").c_str()), 0);
    EXPECT_FALSE(check_archive(folder.file("link.zip"), std::nullopt).whole);
    EXPECT_FALSE(check_archive(folder.file("missing.zip"), std::nullopt).whole);
    EXPECT_FALSE(check_archive(folder.path(), std::nullopt).whole);
}

// Told from the fewest bytes that can tell it, so that a body is held back no longer.
TEST(ArchiveCheckTest, MarkupIsToldFromArchives) {
    // Three answers: true for markup, false for anything else, and none while too few bytes have
    // arrived to tell.
    for (const char* page : {"<!DOCTYPE html><html>", "<h", " \r\n<HTML>", "<?xml version",
                             "\xEF\xBB\xBF<head>", "<!-- login -->"}) {
        EXPECT_EQ(starts_like_markup(page), true) << page;
    }
    // Leading blanks and line breaks are skipped, but markup must follow them at once. So "hello
    // <html>" is false, and "<" followed by a blank is not a tag.
    for (const char* other : {"PK\x03\x04", "P", "Rar!\x1a\x07", "7z\xBC\xAF\x27\x1C", "< a",
                              "hello <html>", "\xEF\xBB\xBFPK"}) {
        EXPECT_EQ(starts_like_markup(other), false) << other;
    }
    // A lone "<", blanks alone, or two bytes of the three-byte prefix that the fifth page starts
    // with cannot be told yet.
    for (const char* too_few : {"", " \r\n", "<", "  <", "\xEF\xBB"}) {
        EXPECT_EQ(starts_like_markup(too_few), std::nullopt) << too_few;
    }
}

// A damaged file is renamed beside itself under its time, never over another file.
TEST(ArchiveCheckTest, ADamagedFileIsMovedAsideAndNothingIsLost) {
    // In POSIX TZ syntax, CST-8 is eight hours ahead of UTC, which fixes the local time used in
    // the aside name.
    const testing::ScopedEnvironment zone("TZ", "CST-8");
    TempFolder folder;
    const std::string path = folder.file(text::gbk("都市风云.zip"));
    const std::string first_aside = folder.file(text::gbk("都市风云.damaged-20240627-120000.zip"));
    // Files are written through UTF-8 paths, while move_aside_damaged receives the GBK ones. This
    // write takes the first aside name.
    testing::write_file(text::to_utf8(first_aside), "older");
    testing::write_file(text::to_utf8(path), "bad");
    std::string error;
    // 2024-06-27 12:00:00 in UTC+8.
    const std::string aside = move_aside_damaged(path, 1719460800, error);
    // Because the first name is taken, the result gets the -2 suffix, and both files keep their
    // contents.
    EXPECT_EQ(aside, folder.file(text::gbk("都市风云.damaged-20240627-120000-2.zip"))) << error;
    EXPECT_EQ(testing::read_file(text::to_utf8(aside)), "bad");
    EXPECT_EQ(testing::read_file(text::to_utf8(first_aside)), "older");
    EXPECT_FALSE(std::filesystem::exists(text::to_utf8(path)));
    // A second call finds no file to move, so it returns an empty path and fills the error.
    EXPECT_EQ(move_aside_damaged(path, 1719460800, error), "");
    EXPECT_FALSE(error.empty());
}

// The digest of the bytes as they were added, whatever the pieces, across the hashing
// thread's blocks, and afresh after a restart.
TEST(Sha256HasherTest, DigestOfTheBytesAddedSinceTheRestart) {
    Sha256Hasher hasher;
    // finish on no input gives the empty input's digest, as 64 hex characters.
    EXPECT_EQ(hasher.finish(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    hasher.add("abc");
    EXPECT_EQ(hasher.finish(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    hasher.add("stale");
    // restart drops the bytes added since the last finish.
    hasher.restart();
    const std::string million(1000000, 'a');
    // 97 pieces of 10240 bytes and a last one of 6720; substr stops at the end.
    for (std::size_t at = 0; at < million.size(); at += 10240)
        hasher.add(std::string_view(million).substr(at, 10240));
    EXPECT_EQ(hasher.finish(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Three blocks and some: pieces and one piece give the same digest.
    const std::string long_text(3 * (1 << 20) + 77, 'q');
    hasher.add(long_text);
    const std::string whole = hasher.finish();
    for (std::size_t at = 0; at < long_text.size(); at += 4096)
        hasher.add(std::string_view(long_text).substr(at, 4096));
    // Passes only if finish leaves the hasher empty. Otherwise the second digest would also cover
    // the first copy of long_text.
    EXPECT_EQ(hasher.finish(), whole);
    EXPECT_EQ(whole.size(), 64u);
}

}  // namespace
}  // namespace lorevane::download
