#pragma once

#include <cstddef>
#include <string>

// A book's text and its file's bytes run to tens of megabytes, and the first write to each page
// of a fresh allocation is a page fault: with 4 KiB pages, tens of thousands of them, which cost
// more than decoding the text (far more on a virtual machine). The room reserved here asks the
// kernel for huge pages instead, where it gives them.
namespace lorevane::books {

// Makes room for `bytes` more in `buffer` without writing to it; huge pages back the part of
// the room that spans whole ones.
void reserve_large(std::string& buffer, std::size_t bytes);

}  // namespace lorevane::books
