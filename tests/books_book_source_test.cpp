/*
 * Tests of read_source, picture_type and natural_less against zip archives built byte by byte, a
 * plain text file and a 7z archive written with libarchive. zip lays out each local header and its
 * data, collects a matching central directory entry and ends with the end-of-central-directory
 * record. Test entries can be stored or raw-deflated, with or without the UTF-8 name flag. The
 * tests check which texts come back, their natural order, the cover picture and the problem and
 * reason given for each kind of bad input.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "books/book_source.h"
#include "support/temp_folder.h"
#include "text/gbk_text.h"

// The text files and the cover of a downloaded file, from archives the test writes.
namespace lorevane::books {
namespace {

using testing::TempFolder;
using testing::write_file;

// Entries default to a UTF-8 name and stored, uncompressed data.
struct ZipEntry {
    std::string name;  // bytes as stored
    std::string data;
    bool utf8_flag = true;
    bool deflate = false;
};

// Little-endian, as every zip field is.
void put16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, which keeps the whole value little-endian.
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::string raw_deflate(const std::string& data) {
    z_stream stream{};
    // A window of -15 gives raw deflate with no zlib header or trailer, which is what zip method 8
    // holds.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper limit, so one Z_FINISH call completes the stream and the buffer is
    // then cut to total_out.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A zip archive of the entries, each with or without the UTF-8 flag, stored or deflated.
std::string zip(const std::vector<ZipEntry>& entries) {
    // Local headers and data go to out, and central entries go to directory, which is appended
    // once every entry's offset is known.
    std::string out;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        // The CRC is taken over the uncompressed data, as readers check it after inflating.
        const auto crc =
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()),
                                             static_cast<uInt>(entry.data.size())));
        const std::string stored = entry.deflate ? raw_deflate(entry.data) : entry.data;
        // Bit 11 is the zip flag that marks a name as UTF-8; without it a reader must guess the
        // name's encoding.
        const unsigned flags = entry.utf8_flag ? 0x800 : 0;
        const unsigned method = entry.deflate ? 8 : 0;
        // Taken before the header is written, so the central entry can point at it.
        const auto offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, flags);
        put16(out, method);
        // The modification time is zero and the date a fixed value, so the archive bytes do not
        // depend on the clock.
        put16(out, 0);
        put16(out, 0x5821);
        put32(out, crc);
        // Compressed size, then uncompressed size.
        put32(out, static_cast<std::uint32_t>(stored.size()));
        put32(out, static_cast<std::uint32_t>(entry.data.size()));
        put16(out, static_cast<unsigned>(entry.name.size()));
        put16(out, 0);
        out += entry.name;
        out += stored;
        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, flags);
        put16(directory, method);
        put16(directory, 0);
        put16(directory, 0x5821);
        put32(directory, crc);
        put32(directory, static_cast<std::uint32_t>(stored.size()));
        put32(directory, static_cast<std::uint32_t>(entry.data.size()));
        put16(directory, static_cast<unsigned>(entry.name.size()));
        // The extra field length, comment length, disk number and internal attributes are all
        // zero, followed by zero external attributes.
        for (int i = 0; i < 4; ++i) put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += entry.name;
    }
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out += directory;
    // The end record gives disk numbers of zero, the entry count twice, the directory's size and
    // offset, and no comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

// The trailing 12 bytes of the PNG; the picture_type cases show a file cut anywhere before them is
// not taken as a picture.
const std::string png_end = std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "picture" + png_end;

TEST(BooksBookSource, AnArchiveGivesItsTextsInNaturalOrderAndItsCover) {
    const TempFolder folder;
    const std::string path = folder.file("风起传.zip");
    // Expected order is by volume number, not by bytes: 第1卷, 第2卷, 第10卷. The .TXT name still counts
    // as a text, readme.md is skipped, and the GBK name comes back as UTF-8.
    write_file(path, zip({{"第10卷.txt", "ten"},
                          // Written by a Windows tool: GBK, no UTF-8 flag.
                          {text::gbk("第2卷.TXT"), "two", false},
                          {"readme.md", "not a text file"},
                          {"images/Cover.png", png, true, true},
                          {"第1卷.txt", "one", true, true}}));
    const Source source = read_source(path);
    ASSERT_EQ(source.problem, SourceProblem::none) << source.why;
    ASSERT_EQ(source.texts.size(), 3u);
    EXPECT_EQ(source.texts[0].name, "第1卷.txt");
    EXPECT_EQ(source.texts[0].bytes, "one");
    EXPECT_EQ(source.texts[1].name, "第2卷.TXT");
    EXPECT_EQ(source.texts[1].bytes, "two");
    EXPECT_EQ(source.texts[2].name, "第10卷.txt");
    ASSERT_TRUE(source.cover);
    EXPECT_EQ(source.cover->name, "images/Cover.png");
    EXPECT_EQ(source.cover->bytes, png);
}

// A picture is a cover only from its first byte to its last.
TEST(BooksBookSource, PicturesAreKnownByTheirStartAndTheirEnd) {
    // A JPEG start marker, filler and the end marker.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "picture\xFF\xD9";
    const struct {
        std::string bytes;
        std::string_view type;
    } cases[] = {
        {png, "image/png"},
        {jpeg, "image/jpeg"},
        {jpeg + std::string(3, '\0'), "image/jpeg"},
        {png.substr(0, 12), ""},
        {png.substr(0, png.size() - 1), ""},
        {jpeg.substr(0, jpeg.size() - 1), ""},
        {std::string("\xFF\xD8\xFF\xD9", 4), ""},
        {"GIF89a", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(picture_type(c.bytes), c.type) << ::testing::PrintToString(c.bytes);
}

TEST(BooksBookSource, APlainFileAndA7zArchiveAreRead) {
    const TempFolder folder;
    write_file(folder.file("书.txt"), "第一章\n");
    // A plain text file becomes one text named after the file.
    const Source plain = read_source(folder.file("书.txt"));
    ASSERT_EQ(plain.problem, SourceProblem::none) << plain.why;
    ASSERT_EQ(plain.texts.size(), 1u);
    EXPECT_EQ(plain.texts[0].name, "书.txt");
    EXPECT_EQ(plain.texts[0].bytes, "第一章\n");

    const std::string path = folder.file("书.7z");
    archive* writer = archive_write_new();
    archive_write_set_format_7zip(writer);
    ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
    archive_entry* entry = archive_entry_new();
    const std::string data = "第一章 七\n";
    archive_entry_set_pathname(entry, "book.txt");
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(writer, entry);
    archive_write_data(writer, data.data(), data.size());
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
    const Source seven = read_source(path);
    ASSERT_EQ(seven.problem, SourceProblem::none) << seven.why;
    ASSERT_EQ(seven.texts.size(), 1u);
    EXPECT_EQ(seven.texts[0].bytes, data);
}

TEST(BooksBookSource, WhatCannotBeReadIsRefusedAndSaysWhy) {
    const TempFolder folder;
    // Stored, not deflated, so cutting at 1000 bytes falls inside the 5000-byte entry data.
    const std::string whole = zip({{"a.txt", std::string(5000, 'a')}});
    std::string bad_checksum = zip({{"a.txt", "abcdefgh"}});
    // The local header is 30 bytes and the name "a.txt" 5, so index 37 is the third data byte. The
    // stored CRC no longer matches.
    bad_checksum[30 + 5 + 2] ^= 0x01;  // a byte of the stored data
    const struct {
        const char* name;
        std::string bytes;
        SourceLimits limits;
        SourceProblem problem;
        // An empty part matches any reason, so for the damaged cases only a non-empty reason is
        // checked.
        const char* why;  // a part of the reason
    } cases[] = {
        {"a zip cut in its entry", whole.substr(0, 1000), {}, SourceProblem::damaged, ""},
        {"a wrong checksum", bad_checksum, {}, SourceProblem::damaged, ""},
        {"not an archive", "hello, world", {}, SourceProblem::damaged, "not an archive"},
        {"no text inside", zip({{"a.md", "x"}}), {}, SourceProblem::unreadable, "no .txt"},
        {"more text than a book holds",
         zip({{"a.txt", std::string(3000, 'a')}}),
         {.text_bytes = 2000},
         SourceProblem::too_large,
         "larger than"},
        {"a zip bomb",
         zip({{"a.txt", std::string(1 << 20, '\0'), true, true}}),
         {.ratio = 100},
         SourceProblem::too_large,
         "100 times its size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(folder.file("x.zip"), c.bytes);
        const Source source = read_source(folder.file("x.zip"), c.limits);
        EXPECT_EQ(source.problem, c.problem);
        EXPECT_FALSE(source.why.empty());
        EXPECT_NE(source.why.find(c.why), std::string::npos) << source.why;
        // No texts are returned with any refusal.
        EXPECT_TRUE(source.texts.empty());
    }
    const Source missing = read_source(folder.file("missing.zip"));
    EXPECT_EQ(missing.problem, SourceProblem::unreadable);
    // For a file that is missing, the reason is the system's message for that error.
    EXPECT_EQ(missing.why, "No such file or directory");
}

TEST(BooksBookSource, NamesAreInNaturalOrder) {
    EXPECT_TRUE(natural_less("第2卷.txt", "第10卷.txt"));
    EXPECT_FALSE(natural_less("第10卷.txt", "第2卷.txt"));
    // Digit runs compare by value, so 02 comes before 3. Letters compare without case, a shorter
    // prefix comes first, and equal names are not less.
    EXPECT_TRUE(natural_less("a02.txt", "a3.txt"));
    EXPECT_TRUE(natural_less("A.txt", "b.txt"));
    EXPECT_TRUE(natural_less("a.txt", "a1.txt"));
    EXPECT_FALSE(natural_less("a.txt", "a.txt"));
}

}  // namespace
}  // namespace lorevane::books
