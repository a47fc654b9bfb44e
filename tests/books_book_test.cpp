#include "books/book.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "books/book_cache.h"
#include "demo/novel_archive.h"
#include "demo/site_catalogue.h"
#include "demo/stored_zip.h"
#include "support/temp_folder.h"
#include "text/charset_converter.h"
#include "text/utf8_text.h"

// Opening a book, from its archive the first time and from the cache after.
namespace lorevane::books {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::string gbk_novel() {
    std::string utf8 = "风起传\r\n";
    for (int chapter = 1; chapter <= 3; ++chapter) {
        utf8 += "第" + std::to_string(chapter) + "章 风起\r\n";
        for (int i = 0; i < 20; ++i) utf8 += "　　他沿着山路走了很久，直到天色暗下来。\r\n";
    }
    std::string gbk;
    text::CharsetConverter("GBK", "UTF-8").convert(utf8, gbk, text::CharsetConverter::one_byte);
    return gbk;
}

struct Fixture {
    TempFolder folder;
    std::string archive = folder.file("风起传.zip");
    std::string cache = folder.file("cache");
    BookOptions options;

    Fixture() {
        write_file(archive, demo::stored_zip("风起传.txt", gbk_novel(), 2024, 1, 2));
        options.cache_folder = cache;
    }
};

TEST(BooksBook, ASecondOpenReadsTheCacheAndNotTheArchive) {
    Fixture f;
    const OpenedBook first = open_book(f.archive, f.options);
    ASSERT_TRUE(first.book) << first.why;
    EXPECT_FALSE(first.book->from_cache);
    EXPECT_EQ(first.book->parts.at(0).encoding, Encoding::gb18030);
    EXPECT_EQ(first.book->text.find('\r'), std::string::npos);
    EXPECT_EQ(first.book->chapters().size(), 4u);  // the title line, then three chapters
    EXPECT_TRUE(std::filesystem::exists(cache_path(f.cache, first.book->sha256)));

    // The archive's bytes scrambled, its size and time kept: a book read from it would differ.
    struct stat before {};
    ASSERT_EQ(::stat(f.archive.c_str(), &before), 0);
    write_file(f.archive, std::string(static_cast<std::size_t>(before.st_size), 'x'));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.archive.c_str(), times, 0), 0);

    f.options.sha256 = first.book->sha256;  // as the history gives it
    const OpenedBook second = open_book(f.archive, f.options);
    ASSERT_TRUE(second.book) << second.why;
    EXPECT_TRUE(second.book->from_cache);
    EXPECT_EQ(second.book->text, first.book->text);
    ASSERT_EQ(second.book->contents.size(), first.book->contents.size());
    for (std::size_t i = 0; i < first.book->contents.size(); ++i) {
        EXPECT_EQ(second.book->contents[i].title, first.book->contents[i].title);
        EXPECT_EQ(second.book->contents[i].offset, first.book->contents[i].offset);
    }
}

TEST(BooksBook, ADamagedCacheFileIsMadeAgain) {
    const std::string_view damages[] = {"cut", "scribbled", "index scribbled", "empty"};
    for (const std::string_view damage : damages) {
        SCOPED_TRACE(damage);
        Fixture f;
        const OpenedBook first = open_book(f.archive, f.options);
        ASSERT_TRUE(first.book) << first.why;
        const std::string cached = cache_path(f.cache, first.book->sha256);
        std::string bytes = read_file(cached);
        if (damage == "cut") bytes.resize(bytes.size() - 10);
        if (damage == "scribbled") bytes[bytes.size() / 2] ^= 0x20;
        if (damage == "index scribbled") bytes[100] ^= 0x20;
        if (damage == "empty") bytes.clear();
        write_file(cached, bytes);

        const OpenedBook again = open_book(f.archive, f.options);
        ASSERT_TRUE(again.book) << again.why;
        EXPECT_FALSE(again.book->from_cache);
        EXPECT_EQ(again.book->text, first.book->text);
        const OpenedBook third = open_book(f.archive, f.options);
        ASSERT_TRUE(third.book) << third.why;
        EXPECT_TRUE(third.book->from_cache);
    }
}

// A contents list of a cached book gives what the whole book gives, the entries' offsets and
// lengths in characters and the text's, without reading the text.
TEST(BooksBook, AContentsOnlyOpenOfACachedBookGivesItsContentsWithoutTheText) {
    Fixture f;
    const OpenedBook whole = open_book(f.archive, f.options);
    ASSERT_TRUE(whole.book) << whole.why;
    const std::string_view text = whole.book->text;
    EXPECT_EQ(whole.book->characters, text::utf8_length(text));
    for (const ContentsEntry& entry : whole.book->contents) {
        EXPECT_EQ(entry.character_offset, text::utf8_length(text.substr(0, entry.offset)));
        EXPECT_EQ(entry.character_length,
                  text::utf8_length(text.substr(entry.offset, entry.length)));
    }

    f.options.contents_only = true;
    const OpenedBook listed = open_book(f.archive, f.options);
    ASSERT_TRUE(listed.book) << listed.why;
    EXPECT_TRUE(listed.book->from_cache);
    EXPECT_TRUE(listed.book->text.empty());
    EXPECT_EQ(listed.book->characters, whole.book->characters);
    ASSERT_EQ(listed.book->contents.size(), whole.book->contents.size());
    for (std::size_t i = 0; i < whole.book->contents.size(); ++i) {
        const ContentsEntry& a = listed.book->contents[i];
        const ContentsEntry& b = whole.book->contents[i];
        EXPECT_EQ(a.title, b.title);
        EXPECT_EQ(a.number, b.number);
        EXPECT_EQ(a.offset, b.offset);
        EXPECT_EQ(a.length, b.length);
        EXPECT_EQ(a.character_offset, b.character_offset);
        EXPECT_EQ(a.character_length, b.character_length);
    }
}

// A book given by its path is found again without hashing its file, but only while the file is
// untouched: one rewritten in place, its size and time kept, is read again.
TEST(BooksBook, AFileRewrittenInPlaceIsReadAgain) {
    Fixture f;
    const OpenedBook first = open_book(f.archive, f.options);
    ASSERT_TRUE(first.book) << first.why;

    std::string changed = gbk_novel();
    changed.replace(changed.find("3"), 1, "4");  // 第3章 becomes 第4章, as long
    struct stat before {};
    ASSERT_EQ(::stat(f.archive.c_str(), &before), 0);
    write_file(f.archive, demo::stored_zip("风起传.txt", changed, 2024, 1, 2));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.archive.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(f.archive.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);

    for (const bool contents_only : {true, false}) {
        SCOPED_TRACE(contents_only);
        f.options.contents_only = contents_only;
        const OpenedBook again = open_book(f.archive, f.options);
        ASSERT_TRUE(again.book) << again.why;
        EXPECT_NE(again.book->sha256, first.book->sha256);
        EXPECT_NE(again.book->text.find("第4章"), std::string::npos);
    }
}

TEST(BooksBook, TheChosenEncodingIsKeptForTheBook) {
    Fixture f;
    f.options.encoding = Encoding::big5;
    const OpenedBook chosen = open_book(f.archive, f.options);
    ASSERT_TRUE(chosen.book) << chosen.why;
    EXPECT_EQ(chosen.book->parts.at(0).encoding, Encoding::big5);

    f.options.encoding.reset();
    const OpenedBook later = open_book(f.archive, f.options);
    ASSERT_TRUE(later.book) << later.why;
    EXPECT_TRUE(later.book->from_cache);
    EXPECT_EQ(later.book->chosen_encoding, Encoding::big5);
    EXPECT_EQ(later.book->text, chosen.book->text);

    f.options.encoding = Encoding::gb18030;
    const OpenedBook changed = open_book(f.archive, f.options);
    ASSERT_TRUE(changed.book) << changed.why;
    EXPECT_FALSE(changed.book->from_cache);
    EXPECT_EQ(changed.book->replaced(), 0u);
    EXPECT_NE(changed.book->text, chosen.book->text);
    EXPECT_EQ(changed.book->text.substr(0, 9), "风起传");
}

TEST(BooksBook, TheCacheKeepsToItsCapLeastRecentlyUsedFirst) {
    Fixture f;
    const std::string other = f.folder.file("other.txt");
    write_file(other, "第一章 别的书\n正文。\n");
    const OpenedBook first = open_book(f.archive, f.options);
    ASSERT_TRUE(first.book) << first.why;
    const std::string first_cached = cache_path(f.cache, first.book->sha256);
    f.options.cache_bytes = 1;  // only the book just opened stays
    const OpenedBook second = open_book(other, f.options);
    ASSERT_TRUE(second.book) << second.why;
    EXPECT_FALSE(std::filesystem::exists(first_cached));
    EXPECT_TRUE(std::filesystem::exists(cache_path(f.cache, second.book->sha256)));
}

TEST(BooksBook, TextOverTheCapDecodedIsRefused) {
    Fixture f;
    f.options.limits.text_bytes = 1000;
    const OpenedBook opened = open_book(f.archive, f.options);
    EXPECT_FALSE(opened.book);
    EXPECT_EQ(opened.problem, SourceProblem::too_large);
}

// The first 60 novels of the demo site's first category, each with its archive written into
// `folder` under the name the site gives it.
std::vector<std::pair<std::optional<demo::Novel>, std::string>> demo_archives(
    const TempFolder& folder) {
    std::vector<std::pair<std::optional<demo::Novel>, std::string>> archives;
    const demo::Category& category = demo::categories().front();
    for (int index = 0; index < 60; ++index) {
        std::optional<demo::Novel> novel = demo::novel_at(category, index);
        if (!novel) {
            ADD_FAILURE() << "the demo site has no novel " << index;
            break;
        }
        std::string path =
            folder.file(std::to_string(novel->id) + std::string(demo::archive_extension(*novel)));
        testing::write_file(path, demo::novel_archive(*novel));
        archives.emplace_back(std::move(novel), std::move(path));
    }
    return archives;
}

// The demo site's archives, shaped and encoded as real ones are across its catalogue, read back
// as the text the site wrote, with a table of contents of every chapter: each encoding, each
// shape, the archive of two text files and a cover, and the 7z archives.
TEST(BooksBook, EveryKindOfTheDemoSitesArchivesReadsAsItsText) {
    std::set<int> encodings;
    int two_texts = 0;
    int seven_zips = 0;
    const TempFolder folder;
    for (const auto& [novel, path] : demo_archives(folder)) {
        SCOPED_TRACE(novel->id);
        if (demo::archive_format(*novel) == demo::ArchiveFormat::seven_zip) ++seven_zips;
        const OpenedBook opened = open_book(path);
        ASSERT_TRUE(opened.book) << opened.why;
        std::string expected = demo::novel_text(*novel);
        // Its line ends are CR LF; a book's are LF.
        std::erase(expected, '\r');
        EXPECT_TRUE(opened.book->text == expected);
        EXPECT_EQ(opened.book->replaced(), 0u);
        std::size_t numbered = 0;
        for (const ContentsEntry* chapter : opened.book->chapters())
            numbered += chapter->number ? 1 : 0;
        EXPECT_EQ(numbered, static_cast<std::size_t>(12 + novel->id % 97));
        encodings.insert(static_cast<int>(demo::text_encoding(*novel)));
        if (demo::has_two_texts_and_a_cover(*novel)) {
            ++two_texts;
            EXPECT_EQ(opened.book->parts.size(), 2u);
            EXPECT_TRUE(opened.book->cover);
        }
    }
    EXPECT_EQ(encodings.size(), 6u);
    EXPECT_GT(two_texts, 0);
    EXPECT_GT(seven_zips, 0);
}

// Chapters of many lines, from the first line on: the first look's first chapter is a real one.
std::string chapters_text(int chapters) {
    std::string text;
    for (int chapter = 1; chapter <= chapters; ++chapter) {
        text += "第" + std::to_string(chapter) + "章 远行\r\n";
        for (int i = 0; i < 30; ++i) text += "　　他沿着山路走了很久，直到天色暗下来。\r\n";
    }
    return text;
}

std::string converted(const char* to, const std::string& utf8) {
    std::string out;
    text::CharsetConverter(to, "UTF-8").convert(utf8, out, text::CharsetConverter::one_byte);
    return out;
}

// The first look at a book is its whole book's first chapter, in the encoding the whole book
// is read in, from a sample that cuts the text anywhere (within a character too); a file that
// does not read gives none.
TEST(BooksBook, APreviewIsTheFirstChapterOfTheWholeBook) {
    const std::string utf8 = chapters_text(40);
    // The sample ends within a character: its last byte is a UTF-8 lead byte.
    const std::size_t within = utf8.find("很", 4000) + 1;
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        std::size_t sample;
        std::optional<Encoding> encoding;  // none: no preview
    };
    const Case cases[] = {
        {"GB18030 zip", "远行.zip",
         demo::stored_zip("远行.txt", converted("GB18030", utf8), 2024, 1, 2), 4096,
         Encoding::gb18030},
        {"GB18030 zip, sample larger than the text", "远行.zip",
         demo::stored_zip("远行.txt", converted("GB18030", chapters_text(2)), 2024, 1, 2),
         preview_sample_bytes, Encoding::gb18030},
        {"UTF-8 txt cut within a character", "远行.txt", utf8, within, Encoding::utf8},
        {"UTF-8 txt with a mark", "远行.txt", "\xEF\xBB\xBF" + utf8, 4096, Encoding::utf8},
        {"UTF-16LE txt with a mark, odd sample", "远行.txt",
         "\xFF\xFE" + converted("UTF-16LE", utf8), 4097, Encoding::utf16le},
        {"not an archive", "远行.zip", std::string("PK\x03\x04", 4) + std::string(200, '\x7f'),
         4096, std::nullopt},
        {"zip cut in its first header", "远行.zip",
         demo::stored_zip("远行.txt", utf8, 2024, 1, 2).substr(0, 20), 4096, std::nullopt},
        {"zip without text", "远行.zip", demo::stored_zip("远行.jpg", utf8, 2024, 1, 2), 4096,
         std::nullopt},
        {"empty txt", "远行.txt", "", 4096, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder folder;
        const std::string path = folder.file(c.file);
        write_file(path, c.bytes);
        const std::optional<Book> preview = preview_book(path, {}, c.sample);
        ASSERT_EQ(preview.has_value(), c.encoding.has_value());
        if (!preview) continue;
        const OpenedBook whole = open_book(path);
        ASSERT_TRUE(whole.book) << whole.why;
        EXPECT_EQ(preview->parts.at(0).encoding, *c.encoding);
        EXPECT_EQ(whole.book->parts.at(0).encoding, *c.encoding);
        const ContentsEntry& first = *whole.book->chapters().at(0);
        EXPECT_EQ(first.title, "第1章 远行");
        EXPECT_TRUE(preview->text == whole.book->text.substr(0, first.offset + first.length));
        ASSERT_EQ(preview->chapters().size(), 1u);
        EXPECT_EQ(preview->chapters()[0]->title, first.title);
        EXPECT_EQ(preview->characters, first.character_offset + first.character_length);
    }
}

// Across the demo site's archives (each encoding and shape, 7z, two text files), the first look
// is the start of the whole book, in the same encoding.
TEST(BooksBook, APreviewOfEveryKindOfTheDemoSitesArchivesStartsTheBook) {
    const TempFolder folder;
    for (const auto& [novel, path] : demo_archives(folder)) {
        SCOPED_TRACE(novel->id);
        const std::optional<Book> preview = preview_book(path, {}, 16 << 10);
        ASSERT_TRUE(preview);
        const OpenedBook whole = open_book(path);
        ASSERT_TRUE(whole.book) << whole.why;
        EXPECT_EQ(preview->parts.at(0).encoding, whole.book->parts.at(0).encoding);
        EXPECT_FALSE(preview->text.empty());
        EXPECT_TRUE(whole.book->text.starts_with(preview->text));
    }
}

}  // namespace
}  // namespace lorevane::books
