#include "books/book_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "books/large_buffer.h"

namespace lorevane::books {
namespace {

constexpr std::string_view magic = "LOREVANE-BOOK 1\n";
constexpr std::string_view extension = ".book";
// Four 64-bit sizes and the checksum after the magic.
constexpr std::size_t header_bytes = magic.size() + 4 * 8;

void put_u64(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t get_u64(std::string_view in) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    return value;
}

// Catches a cut or scribbled file, eight bytes at a step so that a large book costs little; the
// index, the text and the cover are summed one after the other, each from the sum before.
std::uint64_t checksum(std::string_view bytes, std::uint64_t hash = 0x9E3779B97F4A7C15ULL) {
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        hash ^= get_u64(bytes.substr(at, 8));
        hash *= 0x100000001B3ULL;
        hash ^= hash >> 29;
    }
    for (; at < bytes.size(); ++at) {
        hash ^= static_cast<unsigned char>(bytes[at]);
        hash *= 0x100000001B3ULL;
    }
    return hash ^ bytes.size();
}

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
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

bool write_whole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

nlohmann::json index_of(const Book& book, const CacheStamp& stamp) {
    nlohmann::json parts = nlohmann::json::array();
    for (const BookPart& part : book.parts) {
        parts.push_back({{"name", part.name},
                         {"offset", part.offset},
                         {"length", part.length},
                         {"encoding", encoding_name(part.encoding)},
                         {"evidence", static_cast<int>(part.evidence)},
                         {"replaced", part.replaced}});
    }
    nlohmann::json contents = nlohmann::json::array();
    for (const ContentsEntry& entry : book.contents) {
        contents.push_back({{"level", static_cast<int>(entry.level)},
                            {"title", entry.title},
                            {"number", entry.number ? nlohmann::json(*entry.number) : nullptr},
                            {"offset", entry.offset},
                            {"length", entry.length},
                            {"piece", entry.piece},
                            {"pieces", entry.pieces},
                            {"untitled", entry.untitled}});
    }
    return {{"sha256", book.sha256},
            {"source_size", stamp.source_size},
            {"source_modified", stamp.source_modified},
            {"rules", stamp.rules},
            {"chosen_encoding", book.chosen_encoding
                                    ? nlohmann::json(encoding_name(*book.chosen_encoding))
                                    : nlohmann::json(nullptr)},
            {"cover_name", book.cover ? nlohmann::json(book.cover->name) : nullptr},
            {"parts", parts},
            {"contents", contents}};
}

std::optional<CachedBook> from_index(const nlohmann::json& index, std::string text,
                                     std::string cover) {
    CachedBook cached;
    Book& book = cached.book;
    book.sha256 = index.at("sha256").get<std::string>();
    cached.stamp.source_size = index.at("source_size").get<std::int64_t>();
    cached.stamp.source_modified = index.at("source_modified").get<std::int64_t>();
    cached.stamp.rules = index.at("rules").get<std::string>();
    if (const auto& chosen = index.at("chosen_encoding"); !chosen.is_null()) {
        book.chosen_encoding = encoding_from_name(chosen.get<std::string>());
        if (!book.chosen_encoding) return std::nullopt;
    }
    if (const auto& name = index.at("cover_name"); !name.is_null())
        book.cover = SourceFile{name.get<std::string>(), std::move(cover)};
    const auto within = [&](std::size_t offset, std::size_t length) {
        return offset <= text.size() && length <= text.size() - offset;
    };
    for (const auto& part : index.at("parts")) {
        BookPart made;
        made.name = part.at("name").get<std::string>();
        made.offset = part.at("offset").get<std::size_t>();
        made.length = part.at("length").get<std::size_t>();
        const auto encoding = encoding_from_name(part.at("encoding").get<std::string>());
        const int evidence = part.at("evidence").get<int>();
        if (!encoding || evidence < 0 ||
            evidence > static_cast<int>(EncodingEvidence::high_bytes) ||
            !within(made.offset, made.length))
            return std::nullopt;
        made.encoding = *encoding;
        made.evidence = static_cast<EncodingEvidence>(evidence);
        made.replaced = part.at("replaced").get<std::size_t>();
        book.parts.push_back(std::move(made));
    }
    for (const auto& entry : index.at("contents")) {
        ContentsEntry made;
        const int level = entry.at("level").get<int>();
        if (level < 0 || level > static_cast<int>(Level::chapter)) return std::nullopt;
        made.level = static_cast<Level>(level);
        made.title = entry.at("title").get<std::string>();
        if (const auto& number = entry.at("number"); !number.is_null())
            made.number = number.get<long>();
        made.offset = entry.at("offset").get<std::size_t>();
        made.length = entry.at("length").get<std::size_t>();
        made.piece = entry.at("piece").get<int>();
        made.pieces = entry.at("pieces").get<int>();
        made.untitled = entry.value("untitled", false);
        if (!within(made.offset, made.length)) return std::nullopt;
        book.contents.push_back(std::move(made));
    }
    book.text = std::move(text);
    book.from_cache = true;
    return cached;
}

// Removes the least recently used books (by their files' times, which a load sets) until the
// folder holds at most `cap` bytes; `keep` stays whatever its size.
void trim(const std::string& folder, const std::string& keep, std::uint64_t cap) {
    struct Found {
        std::filesystem::path path;
        std::filesystem::file_time_type used;
        std::uint64_t bytes;
    };
    std::vector<Found> books;
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.path().extension() != extension || !item.is_regular_file(error)) continue;
        const auto bytes = item.file_size(error);
        if (error) continue;
        const auto used = item.last_write_time(error);
        if (error) continue;
        total += bytes;
        if (item.path().string() != keep) books.push_back({item.path(), used, bytes});
    }
    std::ranges::sort(books, [](const Found& a, const Found& b) { return a.used < b.used; });
    for (const Found& book : books) {
        if (total <= cap) break;
        if (std::filesystem::remove(book.path, error)) total -= book.bytes;
    }
}

}  // namespace

std::string cache_path(const std::string& folder, const std::string& sha256) {
    return folder + "/" + sha256 + std::string(extension);
}

std::optional<CachedBook> load_cached(const std::string& folder, const std::string& sha256) {
    const std::string path = cache_path(folder, sha256);
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) < header_bytes)
        return std::nullopt;
    std::string bytes;
    if (!read_next(file.fd, header_bytes, bytes) || !bytes.starts_with(magic)) return std::nullopt;
    const std::string_view header = std::string_view(bytes).substr(magic.size());
    const std::uint64_t index_size = get_u64(header.substr(0, 8));
    const std::uint64_t text_size = get_u64(header.substr(8, 8));
    const std::uint64_t cover_size = get_u64(header.substr(16, 8));
    const std::uint64_t sum = get_u64(header.substr(24, 8));
    const std::uint64_t body = static_cast<std::uint64_t>(status.st_size) - header_bytes;
    if (index_size > body || text_size > body - index_size ||
        cover_size != body - index_size - text_size)
        return std::nullopt;
    // Each part read into the string that keeps it: a large book is not copied again.
    std::string index_text;
    std::string text;
    std::string cover;
    if (!read_next(file.fd, index_size, index_text) || !read_next(file.fd, text_size, text) ||
        !read_next(file.fd, cover_size, cover) ||
        checksum(cover, checksum(text, checksum(index_text))) != sum)
        return std::nullopt;
    const auto index = nlohmann::json::parse(index_text, nullptr, false);
    if (index.is_discarded() || !index.is_object()) return std::nullopt;
    std::optional<CachedBook> cached;
    try {
        cached = from_index(index, std::move(text), std::move(cover));
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (!cached || cached->book.sha256 != sha256) return std::nullopt;
    // Used now: the last to go when the cache is trimmed.
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    return cached;
}

bool store_cached(const std::string& folder, const Book& book, const CacheStamp& stamp,
                  std::uint64_t cap, std::string& error) {
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = made.message();
        return false;
    }
    const std::string index = index_of(book, stamp).dump();
    const std::string_view cover = book.cover ? std::string_view(book.cover->bytes) : "";
    std::string header(magic);
    put_u64(header, index.size());
    put_u64(header, book.text.size());
    put_u64(header, cover.size());
    put_u64(header, checksum(cover, checksum(book.text, checksum(index))));

    const std::string path = cache_path(folder, book.sha256);
    std::random_device random;
    const std::string temporary =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
    Descriptor file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (file.fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = write_whole(file.fd, header) && write_whole(file.fd, index) &&
                         write_whole(file.fd, book.text) && write_whole(file.fd, cover);
    const int write_error = errno;
    if (!written || ::close(std::exchange(file.fd, -1)) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(written ? errno : write_error);
        ::unlink(temporary.c_str());
        return false;
    }
    trim(folder, path, cap);
    return true;
}

}  // namespace lorevane::books
