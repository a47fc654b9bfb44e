#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "books/book.h"
#include "books/epub_export.h"
#include "demo/cover_files.h"
#include "support/temp_folder.h"
#include "text/charset_converter.h"

// Books written as EPUB, opened from the files a download leaves, and checked by epubcheck.
namespace lorevane::books {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::string gb18030(std::string_view utf8) {
    std::string out;
    text::CharsetConverter("GB18030", "UTF-8").convert(utf8, out, text::CharsetConverter::one_byte);
    return out;
}

// An archive of `entries` (name, bytes), written with libzip.
void write_zip(const std::string& path,
               const std::vector<std::pair<std::string, std::string>>& entries) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr) << code;
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// The entry `name` of the EPUB at `path`; empty when it has none.
std::string entry(const std::string& path, const char* name) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) return {};
    std::string bytes;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        zip_file_t* file = zip_fopen(archive, name, 0);
        bytes.resize(stat.size);
        if (file == nullptr ||
            zip_fread(file, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
            bytes.clear();
        if (file != nullptr) zip_fclose(file);
    }
    zip_discard(archive);
    return bytes;
}

std::string chapter(int number, int paragraphs) {
    std::string text = "第" + std::to_string(number) + "章 第" + std::to_string(number) + "回合\n";
    for (int i = 0; i < paragraphs; ++i) text += "　　他沿着山路走了很久，直到天色暗下来。\n";
    return text;
}

// epubcheck's verdict on the file: its last lines, and whether it found nothing at all.
struct Verdict {
    bool clean = false;
    std::string said;
};

// The JVM's quick compiler alone: a check of a small book is over before the other pays off.
Verdict epubcheck(const std::string& path) {
    const std::string command = std::string(LOREVANE_JAVA) +
                                " -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -jar " +
                                LOREVANE_EPUBCHECK_JAR + " '" + path + "' 2>&1";
    Verdict verdict;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return verdict;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
        verdict.said.append(block, got);
    const int status = ::pclose(pipe);
    verdict.clean =
        status == 0 && verdict.said.find("0 fatals / 0 errors / 0 warnings") != std::string::npos;
    return verdict;
}

struct Case {
    const char* name;
    // Writes what the download left into the folder; gives its name.
    std::string (*make)(const TempFolder& folder);
    std::string site_cover;
    const char* cover_item;  // the manifest's cover picture, or null for none
    // Entries of the EPUB and what each holds.
    std::vector<std::pair<const char*, std::string>> holds;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

std::string two_levels(const TempFolder& folder) {
    std::string text = "风起传\n作者：某某\n\n第一卷 潜龙\n" + chapter(1, 3) + chapter(2, 3);
    text += "第二章 风波 & <夜> \"雨\"\n　　刀光\x01一闪\x1F，\t人影\xEF\xBF\xBF不见。\n";
    text += "第二卷 见龙\n" + chapter(3, 400) + "第三卷 第四章 归来\n　　完。\n";
    write_zip(folder.file("两级.zip"),
              {{"风起传.txt", gb18030(text)},
               {"images/cover.jpg", std::string(demo::embedded_file("cover-0.jpg"))}});
    return "两级.zip";
}

std::string parts(const TempFolder& folder) {
    const std::string first = "第一部 上\n" + chapter(1, 5) + "第一卷 起\n" + chapter(2, 5);
    const std::string second = "第二卷 承\n" + chapter(3, 5) + chapter(4, 5);
    write_zip(folder.file("多部.zip"), {{"第1部.txt", gb18030(first)}, {"第2部.txt", second}});
    return "多部.zip";
}

std::string untitled(const TempFolder& folder) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "　　雨下了一夜，院子里的积水映着灯光。\n";
    write_file(folder.file("无题.txt"), text);
    return "无题.txt";
}

class BooksEpubCheck : public ::testing::TestWithParam<Case> {};

// A few small books, between them every shape of contents and every source of a cover: a
// single text of volumes and chapters with the archive's picture, a heading and a body that
// need escaping and a chapter long enough to be cut; several text files (parts above volumes
// above chapters) with the site's picture; and a text without headings, whose site picture is
// no picture at all.
TEST_P(BooksEpubCheck, EpubcheckFindsNothingWrong) {
    ASSERT_TRUE(std::filesystem::exists(LOREVANE_EPUBCHECK_JAR))
        << LOREVANE_EPUBCHECK_JAR << " is missing: scripts/install-deps.sh installs epubcheck";
    const Case& c = GetParam();
    const TempFolder folder;
    const std::string file = c.make(folder);
    BookOptions open;
    open.contents.longest_chapter = 3000;
    open.contents.untitled_piece = 2000;
    const OpenedBook opened = open_book(folder.file(file), open);
    ASSERT_TRUE(opened.book) << opened.why;
    EpubOptions options;
    options.identifier = book_identifier(file);
    options.title = std::filesystem::path(file).stem().string();
    options.author = "某某";
    options.modified = 1700000000;
    options.site_cover = c.site_cover;
    std::size_t last = 0;
    options.progress = [&last](std::size_t done, std::size_t all) {
        EXPECT_EQ(done, last + 1);
        last = done;
        return done <= all;
    };
    const std::string path = folder.file("书.epub");
    std::string error;
    ASSERT_TRUE(write_epub(*opened.book, options, path, error)) << error;
    EXPECT_GT(last, 2u);

    const std::string package = entry(path, "OEBPS/content.opf");
    EXPECT_NE(package.find(">" + options.identifier + "</dc:identifier>"), std::string::npos);
    EXPECT_NE(package.find("<meta property=\"dcterms:modified\">2023-11-14T22:13:20Z</meta>"),
              std::string::npos);
    if (c.cover_item != nullptr)
        EXPECT_NE(package.find(c.cover_item), std::string::npos) << package;
    else
        EXPECT_EQ(package.find("cover"), std::string::npos) << package;
    for (const auto& [name, fragment] : c.holds) {
        const std::string bytes = entry(path, name);
        EXPECT_NE(bytes.find(fragment), std::string::npos) << name << ":\n" << bytes;
    }

    const Verdict verdict = epubcheck(path);
    EXPECT_TRUE(verdict.clean) << verdict.said;
}

INSTANTIATE_TEST_SUITE_P(
    SmallBooks, BooksEpubCheck,
    ::testing::Values(
        Case{"TwoLevelsWithTheArchivesCover",
             two_levels,
             "",
             "cover.jpg\" media-type=\"image/jpeg",
             {{"OEBPS/nav.xhtml",
               "第一卷 潜龙</a>\n<ol>\n<li><a href=\"s00003.xhtml\">第1章 第1回合</a>"},
              // The volume that opens with its first chapter links to that chapter's file.
              {"OEBPS/nav.xhtml",
               "<a href=\"s00010.xhtml\">第三卷</a>\n<ol>\n<li><a href=\"s00010.xhtml\">第三卷 "
               "第四章 归来</a>"},
              {"OEBPS/s00005.xhtml",
               "<h2>第二章 风波 &amp; &lt;夜&gt; "
               "&quot;雨&quot;</h2>\n<p>刀光一闪，\t人影不见。</p>"},
              {"OEBPS/s00008.xhtml", "<h2>第3章 第3回合 (2/3)</h2>\n<p>他沿着"}}},
        Case{"PartsWithTheSitesCover",
             parts,
             std::string(demo::embedded_file("cover-1.png")),
             "cover.png\" media-type=\"image/png",
             {{"OEBPS/nav.xhtml",
               "第1部</a>\n<ol>\n<li><a href=\"s00002.xhtml\">第一部 上</a>\n<ol>\n<li>"}}},
        Case{"UntitledPiecesWithoutAPicture",
             untitled,
             "<html>not a picture</html>",
             nullptr,
             {{"OEBPS/s00001.xhtml", "<body>\n<p>雨下了一夜"}}}),
    [](const ::testing::TestParamInfo<Case>& given) { return std::string(given.param.name); });

TEST(BooksEpubExport, TheIdentifierIsTheNamesUuid) {
    // As Python's uuid.uuid5(uuid.NAMESPACE_URL, name) gives them.
    EXPECT_EQ(book_identifier("http://127.0.0.1:8790/230001"),
              "urn:uuid:7e12679c-7542-550a-a2e5-730183088241");
    EXPECT_EQ(book_identifier("书"), "urn:uuid:b465dcf2-3505-5ce6-b141-dba7b93839af");
}

// A file at the path is replaced whole, or, when the export stops or fails, left as it was,
// with nothing beside it.
TEST(BooksEpubExport, TheFileThereIsReplacedWholeOrNotAtAll) {
    const TempFolder folder;
    const std::string source = folder.file("书.txt");
    write_file(source, chapter(1, 3) + chapter(2, 3) + chapter(3, 3));
    const OpenedBook opened = open_book(source);
    ASSERT_TRUE(opened.book) << opened.why;
    const std::string target = folder.file("书.epub");
    write_file(target, "the old book");
    EpubOptions options;
    options.identifier = book_identifier("书");
    std::string error;

    options.progress = [](std::size_t done, std::size_t) { return done < 2; };
    EXPECT_FALSE(write_epub(*opened.book, options, target, error));
    EXPECT_EQ(read_file(target), "the old book");
    EXPECT_FALSE(write_epub(*opened.book, options, folder.file("不在/书.epub"), error));
    EXPECT_NE(error, "");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 2u);

    options.progress = nullptr;
    ASSERT_TRUE(write_epub(*opened.book, options, target, error)) << error;
    EXPECT_EQ(entry(target, "mimetype"), "application/epub+zip");
}

}  // namespace
}  // namespace lorevane::books
