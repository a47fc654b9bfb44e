#pragma once

#include <string>

#include "demo/site_catalogue.h"

// What the site's download links deliver: a .zip archive per novel that holds its text.
namespace lorevane::demo {

// The novel's text (UTF-8, CR LF line ends): title, author, synopsis and made-up chapters,
// some tens to some hundreds of kilobytes depending on the novel.
std::string novel_text(const Novel& novel);

// The archive: one stored entry, the title (with "/" and ".." made harmless) plus ".txt".
// Editions after the first hold a revised text: other bytes and another size.
std::string novel_archive(const Novel& novel, int edition = 1);

}  // namespace lorevane::demo
