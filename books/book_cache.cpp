/*
 * Keeps opened books on disk so they can be reloaded without decoding their files again, and
 * remembers each source file's SHA-256 by its identity. store_cached turns the book and its stamp
 * into an index through IndexWriter and builds a fixed header of three sizes and two checksums. It
 * writes header, index, text and cover through replace_file, then trims the folder to its cap.
 * load_cached undoes this: it checks the header's sizes against the file's size, checks the
 * index's sum, parses it in from_index, and reads and checks the text and cover only when asked.
 * The small ".source" records written by remember_sha256 are removed by trim once the book they
 * name is gone.
 */
#include "books/book_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "books/large_buffer.h"

namespace lorevane::books {
namespace {

// The index is written in the program's own binary layout; a cache file of another version is
// not read, and the book is made again from its file.
constexpr std::string_view magic = "LOREVANE-BOOK 2\n";
constexpr std::string_view extension = ".book";
constexpr std::string_view source_extension = ".source";
// After the magic: the sizes of the index, the text and the cover, the index's checksum and
// that of the text and the cover.
constexpr std::size_t header_bytes = magic.size() + 5 * 8;

// Little-endian, least significant byte first: 0x0102 becomes the bytes 02 01 followed by six
// zeros.
void put_u64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads the first eight bytes of `in`, so the caller must pass at least eight.
std::uint64_t get_u64(std::string_view in) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    return value;
}

// Copies eight bytes as they lie in memory, in the machine's byte order; memcpy lets `bytes` be
// unaligned.
std::uint64_t load_u64(const char* bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// `bits` must lie within 1..63 for both shifts to be defined; every caller passes a constant in
// that range.
std::uint64_t rotate(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

constexpr std::uint64_t prime_1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t prime_2 = 0xC2B2AE3D27D4EB4FULL;

// Folds one eight-byte word into a lane: the word is scaled and added, then rotated and
// multiplied, so each input bit reaches many output bits.
std::uint64_t mix(std::uint64_t lane, std::uint64_t word) {
    return rotate(lane + word * prime_2, 31) * prime_1;
}

// Catches a cut or scribbled file. Four independent lanes of eight bytes, so that a book's tens
// of megabytes cost a few milliseconds; `seed` chains one sum to the one before.
std::uint64_t checksum(std::string_view bytes, std::uint64_t seed = 0) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    // Each lane starts from a different offset of the seed, so four lanes fed the same words still
    // differ.
    std::uint64_t lanes[4] = {seed + prime_1 + prime_2, seed + prime_2, seed, seed - prime_1};
    // Thirty-two bytes per round, one word per lane. A 45-byte input takes one round, then one
    // eight-byte word below, then five single bytes.
    for (; end - at >= 32; at += 32) {
        for (int i = 0; i < 4; ++i) lanes[i] = mix(lanes[i], load_u64(at + 8 * i));
    }
    // The lanes are combined even when no round ran, so a short or empty input still depends on
    // the seed.
    std::uint64_t hash =
        rotate(lanes[0], 1) + rotate(lanes[1], 7) + rotate(lanes[2], 12) + rotate(lanes[3], 18);
    for (; end - at >= 8; at += 8) hash = rotate(hash ^ mix(0, load_u64(at)), 27) * prime_1;
    for (; at < end; ++at) hash = rotate(hash ^ (static_cast<unsigned char>(*at) * prime_1), 11);
    // The length is mixed in, then the shifts and multiply spread every bit across the result.
    hash ^= bytes.size();
    hash ^= hash >> 33;
    hash *= prime_2;
    hash ^= hash >> 29;
    return hash;
}

// The index's sum covers the sizes in the header too.
std::uint64_t index_checksum(std::string_view index, std::uint64_t text_size,
                             std::uint64_t cover_size) {
    // The sizes seed the index's sum, so a header whose text or cover size was altered fails the
    // index check even when the index bytes are whole.
    return checksum(index, checksum(std::string_view(), text_size * prime_1 + cover_size));
}

// Closes the descriptor when it leaves scope; replace_file sets `fd` to -1 after closing it
// itself, so it is not closed twice.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Reads the next `size` bytes of the file into `bytes`, straight into the string that keeps them.
bool read_next(int fd, std::uint64_t size, std::string& bytes) {
    reserve_large(bytes, static_cast<std::size_t>(size));
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    // read may return fewer bytes than asked, so it loops. A zero return (the file ended early) or
    // an error other than EINTR gives false, with `bytes` sized but only partly filled.
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

// Loops like read_next, dropping what each write took until nothing is left.
bool write_whole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// The index's fields one after another: numbers as eight bytes, strings as their size and
// bytes, an optional value as a flag byte before it.
class IndexWriter {
  public:
    void number(std::uint64_t value) { put_u64(out_, value); }
    // Stored as its two's-complement bits: -1 becomes eight 0xFF bytes, and
    // IndexReader::signed_number turns them back.
    void signed_number(std::int64_t value) { number(static_cast<std::uint64_t>(value)); }
    void flag(bool value) { out_.push_back(value ? '\1' : '\0'); }
    void text(std::string_view value) {
        number(value.size());
        out_ += value;
    }
    // Returned by reference so that index_of can move the bytes out rather than copy them.
    std::string& bytes() { return out_; }

  private:
    std::string out_;
};

// Reads what IndexWriter wrote; once a read runs past the end, `ok` is false and every later
// read gives zeros.
class IndexReader {
  public:
    explicit IndexReader(std::string_view in) : in_(in) {}
    std::uint64_t number() {
        // take advances past the eight bytes first, so the value is read from the eight just
        // passed.
        if (!take(8)) return 0;
        const std::uint64_t value = get_u64(in_.substr(at_ - 8, 8));
        return value;
    }
    std::int64_t signed_number() { return static_cast<std::int64_t>(number()); }
    // Any nonzero byte reads as true.
    bool flag() { return take(1) && in_[at_ - 1] != '\0'; }
    std::string text() {
        const std::uint64_t size = number();
        // The stored size is compared with the bytes left before it is narrowed to size_t; a text
        // that would run past the end comes back empty.
        if (size > in_.size() - at_ || !take(static_cast<std::size_t>(size))) return {};
        return std::string(
            in_.substr(at_ - static_cast<std::size_t>(size), static_cast<std::size_t>(size)));
    }
    bool ok() const { return ok_; }
    // from_index requires the whole index to be consumed, so trailing bytes count as damage.
    bool at_end() const { return at_ == in_.size(); }

  private:
    // `at_` never exceeds the size, so `in_.size() - at_` cannot wrap; once a take fails, `ok_`
    // stays false.
    bool take(std::size_t size) {
        if (!ok_ || size > in_.size() - at_) {
            ok_ = false;
            return false;
        }
        at_ += size;
        return true;
    }
    std::string_view in_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// The fields' order here is the layout from_index reads back; a change on one side must be made on
// the other.
std::string index_of(const Book& book, const CacheStamp& stamp) {
    IndexWriter index;
    index.text(book.sha256);
    index.signed_number(stamp.source_size);
    index.signed_number(stamp.source_modified);
    index.text(stamp.rules);
    // An optional value is a flag followed by the value only when present; enums are written as
    // their numbers.
    index.flag(book.chosen_encoding.has_value());
    if (book.chosen_encoding) index.number(static_cast<std::uint64_t>(*book.chosen_encoding));
    index.flag(book.cover.has_value());
    // Only the cover's name goes in the index; its bytes follow the text in the file.
    if (book.cover) index.text(book.cover->name);
    index.number(book.characters);
    index.number(book.parts.size());
    for (const BookPart& part : book.parts) {
        index.text(part.name);
        index.number(part.offset);
        index.number(part.length);
        index.number(static_cast<std::uint64_t>(part.encoding));
        index.number(static_cast<std::uint64_t>(part.evidence));
        index.number(part.replaced);
    }
    index.number(book.contents.size());
    for (const ContentsEntry& entry : book.contents) {
        index.number(static_cast<std::uint64_t>(entry.level));
        index.text(entry.title);
        index.flag(entry.number.has_value());
        if (entry.number) index.signed_number(*entry.number);
        index.number(entry.offset);
        index.number(entry.length);
        index.signed_number(entry.piece);
        index.signed_number(entry.pieces);
        index.flag(entry.untitled);
        index.number(entry.character_offset);
        index.number(entry.character_length);
    }
    return std::move(index.bytes());
}

// The book the index describes, with a text of `text_size` bytes that is not read here.
std::optional<CachedBook> from_index(std::string_view bytes, std::uint64_t text_size) {
    IndexReader index(bytes);
    CachedBook cached;
    Book& book = cached.book;
    book.sha256 = index.text();
    cached.stamp.source_size = index.signed_number();
    cached.stamp.source_modified = index.signed_number();
    cached.stamp.rules = index.text();
    // A number above utf16be's value is not an Encoding; the caller treats it as damage.
    const auto encoding = [&]() -> std::optional<Encoding> {
        const std::uint64_t value = index.number();
        if (value > static_cast<std::uint64_t>(Encoding::utf16be)) return std::nullopt;
        return static_cast<Encoding>(value);
    };
    if (index.flag()) {
        book.chosen_encoding = encoding();
        if (!book.chosen_encoding) return std::nullopt;
    }
    // The cover's bytes stay empty here; load_cached fills them when it reads the text.
    if (index.flag()) book.cover = SourceFile{index.text(), {}};
    book.characters = static_cast<std::size_t>(index.number());
    // Comparing against `text_size - offset` avoids an overflowing `offset + length`: with a text
    // of 100 bytes, offset 90 and length 20 are rejected because 20 > 10.
    const auto within = [&](std::uint64_t offset, std::uint64_t length) {
        return offset <= text_size && length <= text_size - offset;
    };
    // Each part and entry takes dozens of bytes: a count larger than the index could hold is
    // damage, not a reason to reserve room.
    const std::uint64_t parts = index.number();
    if (parts > bytes.size()) return std::nullopt;
    // The loop stops once the reader has failed; the final check after the contents rejects the
    // whole index.
    for (std::uint64_t i = 0; i < parts && index.ok(); ++i) {
        BookPart made;
        made.name = index.text();
        made.offset = static_cast<std::size_t>(index.number());
        made.length = static_cast<std::size_t>(index.number());
        const auto part_encoding = encoding();
        const std::uint64_t evidence = index.number();
        made.replaced = static_cast<std::size_t>(index.number());
        if (!part_encoding || evidence > static_cast<std::uint64_t>(EncodingEvidence::high_bytes) ||
            !within(made.offset, made.length))
            return std::nullopt;
        made.encoding = *part_encoding;
        made.evidence = static_cast<EncodingEvidence>(evidence);
        book.parts.push_back(std::move(made));
    }
    const std::uint64_t entries = index.number();
    if (entries > bytes.size()) return std::nullopt;
    // Reserving is bounded because `entries` was just checked against the index's size.
    book.contents.reserve(static_cast<std::size_t>(entries));
    for (std::uint64_t i = 0; i < entries && index.ok(); ++i) {
        ContentsEntry made;
        const std::uint64_t level = index.number();
        if (level > static_cast<std::uint64_t>(Level::chapter)) return std::nullopt;
        made.level = static_cast<Level>(level);
        made.title = index.text();
        if (index.flag()) made.number = static_cast<long>(index.signed_number());
        made.offset = static_cast<std::size_t>(index.number());
        made.length = static_cast<std::size_t>(index.number());
        made.piece = static_cast<int>(index.signed_number());
        made.pieces = static_cast<int>(index.signed_number());
        made.untitled = index.flag();
        made.character_offset = static_cast<std::size_t>(index.number());
        made.character_length = static_cast<std::size_t>(index.number());
        // Only the byte range is checked against the text; character offsets are taken as stored.
        if (!within(made.offset, made.length)) return std::nullopt;
        book.contents.push_back(std::move(made));
    }
    if (!index.ok() || !index.at_end()) return std::nullopt;
    // Marks the book as read from the cache, so the caller can tell it apart from one made from
    // its file.
    book.from_cache = true;
    return cached;
}

// Named by device and inode rather than by path: device 2049 and inode 131 give
// "folder/2049-131.source".
std::string source_path(const std::string& folder, const SourceIdentity& source) {
    return folder + "/" + std::to_string(source.device) + "-" + std::to_string(source.inode) +
           std::string(source_extension);
}

// What a remembered file's SHA-256 is kept with: the rest of its identity.
std::string source_line(const SourceIdentity& source) {
    // Size, modification time and change time as decimals separated by spaces; a change to any of
    // them makes remembered_sha256 miss.
    return std::to_string(source.size) + " " + std::to_string(source.modified) + " " +
           std::to_string(source.changed);
}

// Writes `pieces` one after another to `path` through a temporary file renamed over it.
bool replace_file(const std::string& path, std::initializer_list<std::string_view> pieces,
                  std::string& error) {
    // The process id and a random number, opened with O_EXCL, keep two writers from sharing a
    // temporary; the rename then replaces `path` in one step.
    std::random_device random;
    const std::string temporary =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
    Descriptor file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (file.fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool written = true;
    for (const std::string_view piece : pieces) written = written && write_whole(file.fd, piece);
    // Saved before close and rename can overwrite errno, so a failed write reports its own reason.
    const int write_error = errno;
    // close is checked because a write error can first show there; on any failure the temporary is
    // removed and `path` keeps what it held.
    if (!written || ::close(std::exchange(file.fd, -1)) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(written ? errno : write_error);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Exactly 64 lowercase hex digits; uppercase digits are rejected.
bool is_sha256(std::string_view text) {
    return text.size() == 64 && std::ranges::all_of(text, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// What a remembered file holds: its identity's line, then the SHA-256. Empty when it holds
// anything else.
std::pair<std::string, std::string> read_remembered(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::string sha256;
    // A missing file, a missing second line or a malformed hash all give a pair of empty strings.
    if (!std::getline(in, line) || !std::getline(in, sha256) || !is_sha256(sha256)) return {};
    return {line, sha256};
}

// Removes the least recently used books (by their files' times, which a load sets) until the
// folder holds at most `cap` bytes; `keep` stays whatever its size. Files remembered for books
// that are gone go with them.
void trim(const std::string& folder, const std::string& keep, std::uint64_t cap) {
    struct Found {
        std::filesystem::path path;
        std::filesystem::file_time_type used;
        std::uint64_t bytes;
    };
    std::vector<Found> books;
    std::vector<std::filesystem::path> sources;
    std::uint64_t total = 0;
    std::error_code error;
    // With an error code, a folder that cannot be opened yields no items, and nothing is removed.
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        // Source records are gathered here and pruned after the books, so records of books removed
        // in this pass go too.
        if (item.path().extension() == source_extension) sources.push_back(item.path());
        if (item.path().extension() != extension || !item.is_regular_file(error)) continue;
        const auto bytes = item.file_size(error);
        if (error) continue;
        const auto used = item.last_write_time(error);
        if (error) continue;
        total += bytes;
        // `keep` counts toward the total but is never removed. With cap 100, keep 80, and others
        // of 30 (older) and 40, the total 150 drops to 120 and then 80.
        if (item.path().string() != keep) books.push_back({item.path(), used, bytes});
    }
    // Oldest first by last write time, which load_cached resets on each load.
    std::ranges::sort(books, [](const Found& a, const Found& b) { return a.used < b.used; });
    for (const Found& book : books) {
        if (total <= cap) break;
        // A book that cannot be removed does not lower the total, and the next one is tried.
        if (std::filesystem::remove(book.path, error)) total -= book.bytes;
    }
    for (const std::filesystem::path& source : sources) {
        const std::string sha256 = read_remembered(source.string()).second;
        // A record that cannot be parsed, or whose book is gone, is deleted.
        if (sha256.empty() || !std::filesystem::exists(cache_path(folder, sha256), error))
            std::filesystem::remove(source, error);
    }
}

}  // namespace

std::string cache_path(const std::string& folder, const std::string& sha256) {
    return folder + "/" + sha256 + std::string(extension);
}

std::optional<CachedBook> load_cached(const std::string& folder, const std::string& sha256,
                                      bool with_text) {
    const std::string path = cache_path(folder, sha256);
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    // The size and type come from the descriptor already opened, so they describe the file that is
    // then read.
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) < header_bytes)
        return std::nullopt;
    std::string bytes;
    // A file written in another layout has another magic and is rejected here.
    if (!read_next(file.fd, header_bytes, bytes) || !bytes.starts_with(magic)) return std::nullopt;
    const std::string_view header = std::string_view(bytes).substr(magic.size());
    const std::uint64_t index_size = get_u64(header.substr(0, 8));
    const std::uint64_t text_size = get_u64(header.substr(8, 8));
    const std::uint64_t cover_size = get_u64(header.substr(16, 8));
    const std::uint64_t index_sum = get_u64(header.substr(24, 8));
    const std::uint64_t body_sum = get_u64(header.substr(32, 8));
    const std::uint64_t body = static_cast<std::uint64_t>(status.st_size) - header_bytes;
    // Each subtraction is made only after the one before is known not to wrap. The cover must fill
    // exactly what remains: a 1000-byte file has a 944-byte body after its 56-byte header, so
    // index 200 and text 700 require a cover of 44.
    if (index_size > body || text_size > body - index_size ||
        cover_size != body - index_size - text_size)
        return std::nullopt;
    std::string index;
    // The index's sum is checked before parsing, so from_index sees damaged bytes only when they
    // happen to keep the same sum.
    if (!read_next(file.fd, index_size, index) ||
        index_checksum(index, text_size, cover_size) != index_sum)
        return std::nullopt;
    std::optional<CachedBook> cached = from_index(index, text_size);
    // The SHA-256 inside must match the one asked for, so a file copied under another book's name
    // is rejected.
    if (!cached || cached->book.sha256 != sha256) return std::nullopt;
    if (with_text) {
        // Each read into the string that keeps it: a large book is not copied again.
        Book& book = cached->book;
        std::string cover;
        // The text and then the cover, in file order; the text's sum seeds the cover's, as
        // store_cached wrote it.
        if (!read_next(file.fd, text_size, book.text) || !read_next(file.fd, cover_size, cover) ||
            checksum(cover, checksum(book.text)) != body_sum)
            return std::nullopt;
        // Without a cover in the index the cover size is zero, as store_cached writes an empty
        // cover then.
        if (book.cover) book.cover->bytes = std::move(cover);
    } else {
        // Without the text, the cover's name is dropped too, so no cover comes back without its
        // bytes.
        cached->book.cover.reset();
    }
    // Used now: the last to go when the cache is trimmed.
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    return cached;
}

bool store_cached(const std::string& folder, const Book& book, const CacheStamp& stamp,
                  std::uint64_t cap, std::string& error) {
    std::error_code made;
    // The folder is made first, so the first book stored also creates the cache.
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = made.message();
        return false;
    }
    const std::string index = index_of(book, stamp);
    const std::string_view cover = book.cover ? std::string_view(book.cover->bytes) : "";
    // The same five numbers in the order load_cached reads them: the index, text and cover sizes,
    // the index's sum, then the chained sum of text and cover.
    std::string header(magic);
    put_u64(header, index.size());
    put_u64(header, book.text.size());
    put_u64(header, cover.size());
    put_u64(header, index_checksum(index, book.text.size(), cover.size()));
    put_u64(header, checksum(cover, checksum(book.text)));

    const std::string path = cache_path(folder, book.sha256);
    // The pieces are written one after another without being joined, so the text is not copied
    // into another string.
    if (!replace_file(path, {header, index, book.text, cover}, error)) return false;
    // Trimming runs only after a successful write, and the new book stays even if it alone exceeds
    // the cap.
    trim(folder, path, cap);
    return true;
}

std::string remembered_sha256(const std::string& folder, const SourceIdentity& source) {
    auto [line, sha256] = read_remembered(source_path(folder, source));
    // The whole identity line must match; a missing record gives an empty line that never equals a
    // real one.
    return line == source_line(source) ? sha256 : std::string();
}

void remember_sha256(const std::string& folder, const SourceIdentity& source,
                     const std::string& sha256) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    std::string error;
    // Errors are dropped: without a record, the next open hashes the file again.
    if (!made)
        replace_file(source_path(folder, source), {source_line(source), "\n", sha256, "\n"}, error);
}

}  // namespace lorevane::books
