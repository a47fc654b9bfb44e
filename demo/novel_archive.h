#pragma once

#include <string>
#include <string_view>

#include "demo/site_catalogue.h"

// What the site's download links deliver: an archive per novel that holds its text, a .zip for
// most and a .7z for a few.
namespace lorevane::demo {

// 1 to 9999 as chapter headings write them in Chinese numerals (十二, 一百零五).
std::string chinese_number(int n);

// The encoding of a novel's text in its archive, by its id: across the catalogue every one a
// reader meets.
enum class TextEncoding { utf8, utf8_bom, gbk, gb18030, utf16le, big5 };
TextEncoding text_encoding(const Novel& novel);

// The novel's text (UTF-8, CR LF line ends), shaped by its id like a real one: chapters headed
// 第12章, 第十二章 after a preface, 第１２章, or in volumes; a contents list at the top of a few;
// title, author and synopsis first (except in Big5, which holds traditional characters only);
// some tens to some hundreds of kilobytes.
std::string novel_text(const Novel& novel);

// `utf8` in `encoding`: UTF-16 and UTF-8 with a byte-order mark before it.
std::string encoded_text(std::string_view utf8, TextEncoding encoding);

// The archive the site serves the novel in, by its id: a 7z for every 19th (230016, 230035, …),
// a zip for the rest.
enum class ArchiveFormat { zip, seven_zip };
ArchiveFormat archive_format(const Novel& novel);
// ".zip" or ".7z".
std::string_view archive_extension(const Novel& novel);

// Whether the novel's archive holds its text in two files and a cover picture.
bool has_two_texts_and_a_cover(const Novel& novel);

// The archive in its format (a zip stored, a 7z compressed): the text in its encoding, named by
// the title (with "/" and ".." made harmless) plus ".txt"; for a few novels the text in two files
// and a cover picture. Editions after the first hold a revised text: other bytes and another
// size.
std::string novel_archive(const Novel& novel, int edition = 1);

}  // namespace lorevane::demo
