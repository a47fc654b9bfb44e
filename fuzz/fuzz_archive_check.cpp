// The check of a downloaded .zip over any bytes: no crash, and a file called whole has an end
// record that ends it, a central directory exactly where that record (or zip64's) points, and at
// each entry's offset a local header of the same name and compression method, with the
// directory's CRC-32 and sizes wherever it carries them. The property is checked here without the
// archive library and without the check's own reader of the directory. With FUZZ_ARCHIVE_WHOLE_DIR
// set to a folder, each zip called whole is also written there (named by its size and a hash of its
// bytes), so that another zip reader can go over them (fuzz/recheck_whole_zips.py).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "download/archive_check.h"

namespace {

std::string scratch_path;
const char* whole_folder = nullptr;

std::uint64_t le(std::string_view bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int n = width - 1; n >= 0; --n)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(n)]);
    return value;
}

bool fits(std::string_view bytes, std::uint64_t at, std::uint64_t length) {
    return at <= bytes.size() && bytes.size() - at >= length;
}

// The zip64 extra field's values for the saturated ones of `fields`, in order; false when one
// is missing.
bool zip64_values(std::string_view extra, std::uint64_t* fields[], int count) {
    for (std::size_t at = 0; fits(extra, at, 4); at += 4 + le(extra, at + 2, 2)) {
        if (le(extra, at, 2) != 1) continue;
        std::size_t value = at + 4;
        const std::size_t end = value + le(extra, at + 2, 2);
        for (int n = 0; n < count; ++n) {
            if (*fields[n] != 0xFFFFFFFF) continue;
            if (value + 8 > end || !fits(extra, value, 8)) return false;
            *fields[n] = le(extra, value, 8);
            value += 8;
        }
        return true;
    }
    for (int n = 0; n < count; ++n) {
        if (*fields[n] == 0xFFFFFFFF) return false;
    }
    return true;
}

bool structure_holds(std::string_view zip) {
    // The end record: scanned back from the end, the first whose comment ends the file.
    if (zip.size() < 22) return false;
    std::size_t end = zip.size() - 22;
    const std::size_t lowest = zip.size() - 22 > 0xFFFF ? zip.size() - 22 - 0xFFFF : 0;
    while (!(zip.substr(end, 4) == "PK\x05\x06" && end + 22 + le(zip, end + 20, 2) == zip.size())) {
        if (end == lowest) return false;
        --end;
    }
    std::uint64_t count = le(zip, end + 10, 2);
    std::uint64_t size = le(zip, end + 12, 4);
    std::uint64_t offset = le(zip, end + 16, 4);
    std::uint64_t directory_end = end;
    if (end >= 20 && zip.substr(end - 20, 4) == "PK\x06\x07") {
        const std::uint64_t record = le(zip, end - 20 + 8, 8);
        if (!fits(zip, record, 56) || zip.substr(record, 4) != "PK\x06\x06") return false;
        count = le(zip, record + 32, 8);
        size = le(zip, record + 40, 8);
        offset = le(zip, record + 48, 8);
        directory_end = record;
    }
    if (offset > directory_end || directory_end - offset != size) return false;

    std::uint64_t at = offset;
    for (std::uint64_t n = 0; n < count; ++n) {
        if (!fits(zip, at, 46) || at + 46 > directory_end || zip.substr(at, 4) != "PK\x01\x02")
            return false;
        const std::uint64_t name_length = le(zip, at + 28, 2);
        const std::uint64_t extra_length = le(zip, at + 30, 2);
        const std::uint64_t comment_length = le(zip, at + 32, 2);
        if (at + 46 + name_length + extra_length + comment_length > directory_end) return false;
        const std::string_view name = zip.substr(at + 46, name_length);
        const std::uint64_t method = le(zip, at + 10, 2);
        std::uint64_t crc = le(zip, at + 16, 4);
        std::uint64_t compressed = le(zip, at + 20, 4);
        std::uint64_t uncompressed = le(zip, at + 24, 4);
        std::uint64_t local = le(zip, at + 42, 4);
        std::uint64_t* wanted[] = {&uncompressed, &compressed, &local};
        if (!zip64_values(zip.substr(at + 46 + name_length, extra_length), wanted, 3)) return false;
        at += 46 + name_length + extra_length + comment_length;

        if (!fits(zip, local, 30) || zip.substr(local, 4) != "PK\x03\x04") return false;
        const std::uint64_t local_name_length = le(zip, local + 26, 2);
        const std::uint64_t local_extra_length = le(zip, local + 28, 2);
        if (!fits(zip, local + 30, local_name_length + local_extra_length)) return false;
        if (zip.substr(local + 30, local_name_length) != name || le(zip, local + 8, 2) != method)
            return false;
        if ((le(zip, local + 6, 2) & 8) != 0) continue;
        std::uint64_t local_compressed = le(zip, local + 18, 4);
        std::uint64_t local_uncompressed = le(zip, local + 22, 4);
        std::uint64_t* local_wanted[] = {&local_uncompressed, &local_compressed};
        zip64_values(zip.substr(local + 30 + local_name_length, local_extra_length), local_wanted,
                     2);
        const std::uint64_t local_crc = le(zip, local + 14, 4);
        if ((local_crc != 0 && local_crc != crc) ||
            (local_compressed != 0 && local_compressed != compressed) ||
            (local_uncompressed != 0 && local_uncompressed != uncompressed))
            return false;
    }
    return at == directory_end;
}

}  // namespace

// The archive library asks for as much memory as a header says; as in the programs, a request
// larger than the machine fails and the library reports it. A small quarantine keeps the runs
// fast: every check makes a reader with a large state.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    whole_folder = std::getenv("FUZZ_ARCHIVE_WHOLE_DIR");
    const char* folder = std::getenv("TMPDIR");
    std::string pattern =
        std::string(folder != nullptr ? folder : "/tmp") + "/fuzz-archive-XXXXXX.zip";
    const int file = ::mkstemps(pattern.data(), 4);
    if (file < 0) std::abort();
    ::close(file);
    scratch_path = pattern;
    std::atexit([] { ::unlink(scratch_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const int file = ::open(scratch_path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (file < 0 || ::write(file, data, size) != static_cast<ssize_t>(size)) std::abort();
    ::close(file);
    const lorevane::download::ArchiveCheck check =
        lorevane::download::check_archive(scratch_path, std::nullopt);
    // The property is a zip's: the same name may hold a 7z or a rar, or a program that carries
    // one.
    const bool another_kind = bytes.starts_with("7z\xBC\xAF\x27\x1C") ||
                              bytes.starts_with("Rar!\x1A\x07") || bytes.starts_with("MZ") ||
                              bytes.starts_with("\x7F\x45LF");
    if (!check.whole || another_kind) return 0;
    if (!structure_holds(bytes)) std::abort();
    if (whole_folder != nullptr) {
        const std::string path = std::string(whole_folder) + "/" + std::to_string(size) + "-" +
                                 std::to_string(std::hash<std::string_view>()(bytes)) + ".zip";
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(data, 1, size, out) != size) std::abort();
        std::fclose(out);
    }
    return 0;
}
