/*
 * Reads and cross-checks a zip's structure through a ReadAt callback that returns the bytes at an
 * offset. The end record is found in the file's tail, and zip64's records are taken instead when a
 * locator precedes it. The central directory is parsed into entries, and each entry's local header
 * is compared with its directory entry while the entries are walked in file order, so that
 * overlapping data is caught. The result, with entries in file order, is what
 * `forward_read_problem` compares with the entries a forward reader met. Names are also made
 * printable for messages, and `zip_crc32` keeps a running CRC-32 eight bytes at a step.
 */
#include "download/zip_directory.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <numeric>

#include "text/gbk_text.h"

namespace lorevane::download {
namespace {

// Each signature is compared with the `le32` value read at its record's first byte.
constexpr std::uint32_t local_header_signature = 0x04034B50;
constexpr std::uint32_t directory_entry_signature = 0x02014B50;
constexpr std::uint32_t end_record_signature = 0x06054B50;
constexpr std::uint32_t zip64_end_record_signature = 0x06064B50;
constexpr std::uint32_t zip64_locator_signature = 0x07064B50;

constexpr std::size_t local_header_bytes = 30;
constexpr std::size_t directory_entry_bytes = 46;
constexpr std::size_t end_record_bytes = 22;
// The end record's comment length is a 16-bit field, so the record starts within 22 + 65535 bytes
// of the file's end; that is how much of the tail is read.
constexpr std::size_t longest_comment = 0xFFFF;
constexpr std::size_t zip64_locator_bytes = 20;
constexpr std::size_t zip64_end_record_bytes = 56;
// The record's own size field counts what follows it.
constexpr std::uint64_t zip64_end_record_lead = 12;

constexpr std::uint16_t encrypted_flag = 0x0001;
constexpr std::uint16_t data_descriptor_flag = 0x0008;
constexpr std::uint32_t data_descriptor_signature = 0x08074B50;
constexpr std::uint16_t utf8_name_flag = 0x0800;
constexpr std::uint16_t zip64_extra_id = 0x0001;
// A 32-bit field holding this value defers to a 64-bit value in the zip64 extra field or the zip64
// end record; `saturated16` does the same for the entry count.
constexpr std::uint32_t saturated32 = 0xFFFFFFFF;
constexpr std::uint16_t saturated16 = 0xFFFF;

// Names in messages are cut at this many bytes, and "..." is added after them.
constexpr std::size_t message_name_bytes = 120;

// Little-endian reads; callers make sure the bytes from `at` on are in range. For example, bytes
// 0x34 0x12 read as 0x1234.
std::uint16_t le16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

std::uint32_t le32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(le16(bytes, at)) |
           static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16;
}

std::uint64_t le64(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint64_t>(le32(bytes, at)) |
           static_cast<std::uint64_t>(le32(bytes, at + 4)) << 32;
}

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

std::string label(const ZipEntry& entry) {
    return entry_name_for_message(entry.name, entry.utf8_name);
}

// The zip64 extra field's 64-bit values stand, in this order, for each of the fields given
// that holds the saturated value. False when the extra field is malformed or lacks one of them.
bool apply_zip64_extra(std::string_view extra, std::initializer_list<std::uint64_t*> fields) {
    // Only the saturated fields take values, in the order given. If the order is uncompressed,
    // compressed, offset and only the last two are saturated, the first 8 bytes go to compressed
    // and the next 8 to offset.
    std::vector<std::uint64_t*> wanted;
    for (std::uint64_t* field : fields) {
        if (*field == saturated32) wanted.push_back(field);
    }
    // With no field saturated, `found` starts true, yet the extra field is still walked so that a
    // malformed one fails.
    bool found = wanted.empty();
    std::size_t at = 0;
    while (at < extra.size()) {
        // Each subfield is a 2-byte id and a 2-byte length, followed by that many bytes.
        if (extra.size() - at < 4) return false;
        const std::uint16_t id = le16(extra, at);
        const std::size_t length = le16(extra, at + 2);
        at += 4;
        if (extra.size() - at < length) return false;
        // Only the first zip64 subfield is used; a later one is skipped like any other subfield.
        if (id == zip64_extra_id && !found) {
            // The subfield may hold more values than are wanted, and the ones after them are
            // ignored.
            if (length < 8 * wanted.size()) return false;
            for (std::size_t n = 0; n < wanted.size(); ++n) *wanted[n] = le64(extra, at + 8 * n);
            found = true;
        }
        at += length;
    }
    // False when some field is saturated and no zip64 subfield was found.
    return found;
}

// The end record's position in `tail`: the record with no comment that ends the file, else the
// last signature in the tail, whose comment must end the file. None when there is no such one.
std::optional<std::size_t> find_end_record(std::string_view tail) {
    // A tail shorter than a bare end record cannot hold one.
    if (tail.size() < end_record_bytes) return std::nullopt;
    const std::size_t last = tail.size() - end_record_bytes;
    // The common case: a record with no comment that sits in the last 22 bytes.
    if (le32(tail, last) == end_record_signature && le16(tail, last + 20) == 0) return last;
    const std::size_t found = tail.rfind("PK\x05\x06");
    // `found > last` means fewer than 22 bytes follow the signature. Otherwise its comment must
    // reach exactly to the tail's end: with a tail of 100 bytes, a signature at 70 and a comment
    // of 8 bytes, 70 + 22 + 8 = 100 is accepted.
    if (found == std::string_view::npos || found > last ||
        found + end_record_bytes + le16(tail, found + 20) != tail.size())
        return std::nullopt;
    return found;
}

struct EndRecord {
    std::uint64_t entries = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
    // Where the directory must end: the zip64 end record, else the end record.
    std::uint64_t directory_end = 0;
    bool zip64 = false;
};

// The end record at `end_offset` (its bytes `record`), with zip64's when its locator precedes
// it; the problem in `problem` otherwise.
std::optional<EndRecord> read_end_records(std::string_view record, std::uint64_t end_offset,
                                          const ReadAt& read_at, std::string& problem) {
    // The fields sit at these offsets: 4 this disk, 6 the directory's disk, 8 the entries on this
    // disk, 10 all the entries, 12 the directory's size, 16 its offset.
    const std::uint16_t disk = le16(record, 4);
    const std::uint16_t directory_disk = le16(record, 6);
    const std::uint16_t entries_here = le16(record, 8);
    const std::uint16_t entries = le16(record, 10);
    const std::uint32_t directory_size = le32(record, 12);
    const std::uint32_t directory_offset = le32(record, 16);
    // The record's own values stand until a zip64 end record replaces them.
    EndRecord end{entries, directory_size, directory_offset, end_offset, false};
    if (disk != 0 || directory_disk != 0 || entries_here != entries) {
        problem = "it is one part of an archive split across several files";
        return std::nullopt;
    }
    // A record this close to the file's start has no room for a locator before it.
    if (end_offset < zip64_locator_bytes) return end;
    const std::uint64_t locator_offset = end_offset - zip64_locator_bytes;
    // A nullopt from `read_at` is a read failure and fails the whole read, while a short read or
    // another signature only means there is no zip64 record.
    const std::optional<std::string> locator = read_at(locator_offset, zip64_locator_bytes);
    if (!locator) {
        problem = "it cannot be read";
        return std::nullopt;
    }
    if (locator->size() != zip64_locator_bytes || le32(*locator, 0) != zip64_locator_signature)
        return end;
    // The locator holds the zip64 record's disk at 4, its offset at 8 and the total number of
    // disks at 16.
    if (le32(*locator, 4) != 0 || le32(*locator, 16) > 1) {
        problem = "it is one part of an archive split across several files";
        return std::nullopt;
    }
    const std::uint64_t record64_offset = le64(*locator, 8);
    std::optional<std::string> record64;
    // The zip64 record must lie wholly before the locator; the subtraction runs only once the
    // offset is known not to pass the locator.
    if (record64_offset <= locator_offset &&
        locator_offset - record64_offset >= zip64_end_record_bytes)
        record64 = read_at(record64_offset, zip64_end_record_bytes);
    if (!record64 || record64->size() != zip64_end_record_bytes ||
        le32(*record64, 0) != zip64_end_record_signature ||
        le64(*record64, 4) != locator_offset - record64_offset - zip64_end_record_lead) {
        problem = "the zip64 end record is not where its locator points";
        return std::nullopt;
    }
    end.zip64 = true;
    // From here on, the directory must end where the zip64 end record begins, not where the end
    // record begins.
    end.directory_end = record64_offset;
    const std::uint64_t entries_here64 = le64(*record64, 24);
    end.entries = le64(*record64, 32);
    end.directory_size = le64(*record64, 40);
    end.directory_offset = le64(*record64, 48);
    if (le32(*record64, 16) != 0 || le32(*record64, 20) != 0 || entries_here64 != end.entries) {
        problem = "it is one part of an archive split across several files";
        return std::nullopt;
    }
    // Each field of the end record either defers to zip64's or says the same.
    if ((entries != saturated16 && entries != end.entries) ||
        (directory_size != saturated32 && directory_size != end.directory_size) ||
        (directory_offset != saturated32 && directory_offset != end.directory_offset)) {
        problem = "the end record and the zip64 end record disagree";
        return std::nullopt;
    }
    return end;
}

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool valid_utf8(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        std::size_t length = 1;
        std::uint32_t code = lead;
        std::uint32_t lowest = 0;
        if (lead >= 0xF0 && lead <= 0xF7) {
            length = 4;
            code = lead & 0x07;
            lowest = 0x10000;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            lowest = 0x800;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
            lowest = 0x80;
        } else if (lead >= 0x80) {
            return false;
        }
        // A sequence cut off by the end of the name fails.
        if (bytes.size() - at < length) return false;
        for (std::size_t n = 1; n < length; ++n) {
            const auto next = static_cast<unsigned char>(bytes[at + n]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // For example, C0 80 gives 0, below 0x80, so it is overlong; ED A0 80 gives 0xD800, a
        // surrogate; F5 80 80 80 gives 0x140000, past 0x10FFFF.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

// Used only where the two sides disagree on UTF-8: a name that is all ASCII reads the same either
// way.
bool has_non_ascii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The directory's entries from its bytes; the problem in `problem` when they are not exactly
// the `count` entries that fill them.
std::vector<ZipEntry> read_entries(std::string_view directory, std::uint64_t count,
                                   std::string& problem) {
    std::vector<ZipEntry> entries;
    // The reservation is capped at what the directory's bytes could hold, 46 per entry, so that a
    // huge count in the end record does not allocate ahead.
    entries.reserve(static_cast<std::size_t>(
        std::min<std::uint64_t>(count, directory.size() / directory_entry_bytes)));
    std::size_t at = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
        // `at` never passes `directory.size()`, so the subtraction does not wrap.
        if (directory.size() - at < directory_entry_bytes ||
            le32(directory, at) != directory_entry_signature) {
            problem = "the central directory holds " + number(index) +
                      " entries where the end record counts " + number(count);
            return {};
        }
        const std::string_view fixed = directory.substr(at, directory_entry_bytes);
        // The fixed part holds: 8 flags, 10 method, 16 CRC-32, 20 and 24 the sizes, 28, 30 and 32
        // the lengths, 38 external attributes, 42 the local header's offset.
        const std::size_t name_length = le16(fixed, 28);
        const std::size_t extra_length = le16(fixed, 30);
        const std::size_t comment_length = le16(fixed, 32);
        ZipEntry entry;
        const std::uint16_t flags = le16(fixed, 8);
        entry.utf8_name = (flags & utf8_name_flag) != 0;
        entry.encrypted = (flags & encrypted_flag) != 0;
        entry.method = le16(fixed, 10);
        entry.crc32 = le32(fixed, 16);
        entry.compressed_size = le32(fixed, 20);
        entry.uncompressed_size = le32(fixed, 24);
        entry.external_attributes = le32(fixed, 38);
        entry.local_header_offset = le32(fixed, 42);
        at += directory_entry_bytes;
        if (directory.size() - at < name_length + extra_length + comment_length) {
            problem = "the central directory's entry " + number(index + 1) + " runs past its end";
            return {};
        }
        entry.name = directory.substr(at, name_length);
        // Readers would stop at the name or each make another of it.
        if (entry.utf8_name && !valid_utf8(entry.name)) {
            problem = label(entry) + ": its name is marked as UTF-8 but is not";
            return {};
        }
        if (!apply_zip64_extra(
                directory.substr(at + name_length, extra_length),
                {&entry.uncompressed_size, &entry.compressed_size, &entry.local_header_offset})) {
            problem = label(entry) + ": its extra field in the central directory is malformed";
            return {};
        }
        at += name_length + extra_length + comment_length;
        entries.push_back(std::move(entry));
    }
    // Bytes left over after the counted entries are refused as well as too few bytes.
    if (at != directory.size()) {
        problem = "the central directory holds more than the " + number(count) +
                  " entries the end record counts";
        return {};
    }
    return entries;
}

// Whether the data descriptor after the entry's data, at `data_end`, gives the directory's
// CRC-32. The descriptor's signature is optional, so its first four bytes are either the
// signature or the CRC-32; either reading that finds the directory's value counts.
bool descriptor_has_crc32(const ZipEntry& entry, std::uint64_t data_end,
                          std::uint64_t directory_offset, const ReadAt& read_at) {
    // The caller has `data_end` no later than `directory_offset`; fewer than 8 bytes before the
    // directory cannot hold the descriptor's first two fields.
    if (directory_offset - data_end < 8) return false;
    const std::optional<std::string> head = read_at(data_end, 8);
    if (!head || head->size() != 8) return false;
    // Without the signature the CRC-32 is at 0; with it, the CRC-32 is at 4.
    return le32(*head, 0) == entry.crc32 ||
           (le32(*head, 0) == data_descriptor_signature && le32(*head, 4) == entry.crc32);
}

// Why the entry's local header disagrees with it; empty when it agrees. `data_end` is set to
// where its stored data ends.
std::string local_header_problem(ZipEntry& entry, std::uint64_t directory_offset,
                                 const ReadAt& read_at, std::uint64_t& data_end) {
    const std::uint64_t offset = entry.local_header_offset;
    std::optional<std::string> fixed;
    // The fixed header must end before the directory; an offset at or past the directory is never
    // read and gives the message below.
    if (offset <= directory_offset && directory_offset - offset >= local_header_bytes)
        fixed = read_at(offset, local_header_bytes);
    if (!fixed || fixed->size() != local_header_bytes || le32(*fixed, 0) != local_header_signature)
        return label(entry) + ": no local header where the central directory points";
    // The local header holds: 6 flags, 8 method, 14 CRC-32, 18 compressed size, 22 uncompressed
    // size, 26 and 28 the lengths.
    const std::uint16_t flags = le16(*fixed, 6);
    const std::size_t name_length = le16(*fixed, 26);
    const std::size_t extra_length = le16(*fixed, 28);
    const std::uint64_t variable_offset = offset + local_header_bytes;
    // `variable_offset` is at most `directory_offset` here, so the subtraction does not wrap.
    if (directory_offset - variable_offset < name_length + extra_length)
        return label(entry) + ": its local header runs into the central directory";
    const std::optional<std::string> variable =
        read_at(variable_offset, name_length + extra_length);
    if (!variable || variable->size() != name_length + extra_length)
        return label(entry) + ": its local header cannot be read";
    const std::string_view name = std::string_view(*variable).substr(0, name_length);
    if (name != entry.name) {
        return label(entry) + ": the local header's name differs from the directory's (" +
               entry_name_for_message(name, (flags & utf8_name_flag) != 0) + ")";
    }
    // The same bytes read as another text when only one of them says UTF-8.
    if (((flags & utf8_name_flag) != 0) != entry.utf8_name && has_non_ascii(name))
        return label(entry) + ": the local header and the directory read its name differently";
    if (((flags & encrypted_flag) != 0) != entry.encrypted)
        return label(entry) + ": the local header and the directory disagree on its encryption";
    // Readers take the method from one or the other and would make other contents of the data.
    if (le16(*fixed, 8) != entry.method)
        return label(entry) +
               ": the local header and the directory disagree on its compression method";

    // A local header that leaves a value at 0 does not carry it (the data descriptor, or a
    // writer that puts the values in the directory only, has it).
    if ((flags & data_descriptor_flag) == 0) {
        const std::uint32_t crc = le32(*fixed, 14);
        std::uint64_t compressed = le32(*fixed, 18);
        std::uint64_t uncompressed = le32(*fixed, 22);
        if (compressed == saturated32 || uncompressed == saturated32) {
            // Without a zip64 field the saturated values stand as they are, and differ.
            std::uint64_t from_extra_compressed = compressed;
            std::uint64_t from_extra_uncompressed = uncompressed;
            // The local zip64 field lists the uncompressed size before the compressed size; a
            // value that is not saturated is not taken from it.
            if (apply_zip64_extra(std::string_view(*variable).substr(name_length),
                                  {&from_extra_uncompressed, &from_extra_compressed})) {
                compressed = from_extra_compressed;
                uncompressed = from_extra_uncompressed;
            }
        }
        if (crc != 0 && crc != entry.crc32)
            return label(entry) + ": the directory's CRC-32 differs from the local header's";
        if (compressed != 0 && compressed != entry.compressed_size)
            return label(entry) +
                   ": the directory's compressed size differs from the local header's";
        if (uncompressed != 0 && uncompressed != entry.uncompressed_size)
            return label(entry) +
                   ": the directory's uncompressed size differs from the local header's";
    }
    const std::uint64_t data_offset = variable_offset + name_length + extra_length;
    // The directory's compressed size decides where the data ends, and the data must end before
    // the directory.
    if (directory_offset - data_offset < entry.compressed_size)
        return label(entry) + ": its data runs into the central directory";
    // `data_end` tells the caller the earliest place the next local header may start.
    data_end = data_offset + entry.compressed_size;
    // Records whether the CRC-32 that a forward reader checks the data against, the local header's
    // or the descriptor's, is the directory's.
    entry.crc32_in_local_data =
        (flags & data_descriptor_flag) == 0
            ? le32(*fixed, 14) == entry.crc32
            : descriptor_has_crc32(entry, data_end, directory_offset, read_at);
    return {};
}

// Indices of the entries in the order of their local headers.
std::vector<std::size_t> file_order(const std::vector<ZipEntry>& entries) {
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // A stable sort keeps directory order for entries at one offset. Such a pair then fails the
    // overlap check, since the first entry's header alone ends 30 bytes later.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return entries[a].local_header_offset < entries[b].local_header_offset;
    });
    return order;
}

// For example, "a\b/" becomes "a/b", so the separator used and a trailing slash do not make the
// same name differ.
std::string spelt_plainly(std::string_view name) {
    std::string plain(name);
    std::replace(plain.begin(), plain.end(), '\\', '/');
    if (!plain.empty() && plain.back() == '/') plain.pop_back();
    return plain;
}

// Eight tables, so that the CRC goes eight bytes a step: an entry's data passes through it as
// the download arrives. tables[0] is the usual byte-wise table.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

CrcTables make_crc_tables() {
    CrcTables tables{};
    // `tables[0][n]` is byte n carried through eight bit steps of the register.
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::uint32_t n = 0; n < 256; ++n) {
        for (std::size_t k = 1; k < tables.size(); ++k)
            tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
    }
    return tables;
}

}  // namespace

ZipDirectory read_zip_directory(std::uint64_t file_size, const ReadAt& read_at) {
    ZipDirectory directory;
    // Every failure returns with no entries and the problem set.
    const auto fail = [&](std::string problem) {
        directory.entries.clear();
        directory.problem = std::move(problem);
        return directory;
    };
    // A file smaller than the longest possible tail is read whole.
    const std::uint64_t tail_size =
        std::min<std::uint64_t>(file_size, end_record_bytes + longest_comment);
    const std::uint64_t tail_offset = file_size - tail_size;
    const std::optional<std::string> tail = read_at(tail_offset, tail_size);
    if (!tail || tail->size() != tail_size) return fail("it cannot be read");
    const std::optional<std::size_t> found = find_end_record(*tail);
    if (!found) return fail("no end-of-central-directory record");
    const std::uint64_t end_offset = tail_offset + *found;

    std::string problem;
    const std::optional<EndRecord> end = read_end_records(
        std::string_view(*tail).substr(*found, end_record_bytes), end_offset, read_at, problem);
    if (!end) return fail(problem);
    // The directory must fill the bytes right up to the record that follows it: with that record
    // at 1000 and a size of 200, the offset must be 800.
    if (end->directory_offset > end->directory_end ||
        end->directory_end - end->directory_offset != end->directory_size) {
        return fail("the central directory is not where the end record points (" +
                    number(end->directory_size) + " bytes at " + number(end->directory_offset) +
                    ", the end record at " + number(end->directory_end) + ")");
    }
    if (end->entries == 0) {
        if (end->directory_size != 0)
            return fail("the end record counts no entries, the central directory holds bytes");
        // Only a lone end record at the file's start counts as an archive with no entries.
        if (end->zip64 || end_offset != 0)
            return fail("an archive of no entries holds more than its end record");
        return directory;
    }

    const std::optional<std::string> bytes = read_at(end->directory_offset, end->directory_size);
    if (!bytes || bytes->size() != end->directory_size) return fail("it cannot be read");
    directory.entries = read_entries(*bytes, end->entries, problem);
    if (!problem.empty()) return fail(problem);

    const std::vector<std::size_t> order = file_order(directory.entries);
    std::uint64_t previous_end = 0;
    const ZipEntry* previous = nullptr;
    // Entries are walked by local header offset, and each must begin at or after the end of the
    // data before it.
    for (const std::size_t index : order) {
        ZipEntry& entry = directory.entries[index];
        if (previous != nullptr && entry.local_header_offset < previous_end)
            return fail(label(*previous) + ": its data runs into the local header of " +
                        label(entry));
        // `previous_end` is updated through `data_end` only when the header agrees with its entry.
        problem = local_header_problem(entry, end->directory_offset, read_at, previous_end);
        if (!problem.empty()) return fail(problem);
        // The pointer goes into `entries`, which is not resized during the walk.
        previous = &entry;
    }
    std::vector<ZipEntry> in_file_order;
    in_file_order.reserve(order.size());
    // The entries are returned in file order, moved rather than copied.
    for (const std::size_t index : order)
        in_file_order.push_back(std::move(directory.entries[index]));
    directory.entries = std::move(in_file_order);
    return directory;
}

// Reads past the end give an empty or short string, which the size checks in `read_zip_directory`
// treat as failures.
ZipDirectory read_zip_directory(std::string_view file) {
    return read_zip_directory(
        file.size(),
        [file](std::uint64_t offset, std::size_t length) -> std::optional<std::string> {
            if (offset >= file.size()) return std::string();
            return std::string(file.substr(static_cast<std::size_t>(offset), length));
        });
}

std::string forward_read_problem(const std::vector<ForwardEntry>& seen,
                                 const ZipDirectory& directory) {
    const std::vector<ZipEntry>& entries = directory.entries;
    if (seen.size() != entries.size()) {
        return "the archive reader met " + number(seen.size()) +
               " entries, the central directory lists " + number(entries.size());
    }
    // Both sides are compared in file order, since a forward reader meets the entries by their
    // local headers.
    const std::vector<std::size_t> order = file_order(entries);
    for (std::size_t at = 0; at < seen.size(); ++at) {
        const ForwardEntry& met = seen[at];
        const ZipEntry& listed = entries[order[at]];
        if (spelt_plainly(met.name) != spelt_plainly(listed.name)) {
            return label(listed) + ": the archive reader met " +
                   entry_name_for_message(met.name, true) + " in its place";
        }
        if (met.encrypted != listed.encrypted)
            return label(listed) +
                   ": the archive reader and the directory disagree on its "
                   "encryption";
        // For an encrypted entry only the name and the flag are compared.
        if (met.encrypted) continue;
        // An optional value is compared only when the reader gave it.
        if (met.compressed_size && *met.compressed_size != listed.compressed_size) {
            return label(listed) + ": " + number(*met.compressed_size) +
                   " bytes of its stored data were read, the directory says " +
                   number(listed.compressed_size);
        }
        if (met.uncompressed_size != listed.uncompressed_size) {
            return label(listed) + ": its data came to " + number(met.uncompressed_size) +
                   " bytes, the directory says " + number(listed.uncompressed_size);
        }
        if (met.crc32 && *met.crc32 != listed.crc32)
            return label(listed) + ": the CRC-32 of its data differs from the directory's";
        // With no CRC from the reader, the data was checked only against the local CRC-32, which
        // confirms the directory's value only when the two are the same.
        if (!met.crc32 && !listed.crc32_in_local_data)
            return label(listed) +
                   ": its data was checked against a CRC-32 that the directory does not give";
    }
    return {};
}

std::string entry_name_for_message(std::string_view name, bool utf8_name) {
    // The cut may fall in the middle of a character; the conversion below turns the broken end
    // into "?".
    const std::string_view shown = name.substr(0, message_name_bytes);
    // Through GBK and back, so that what is not valid becomes "?" either way.
    std::string text = text::to_utf8(utf8_name ? text::to_gbk(shown) : std::string(shown));
    for (char& c : text) {
        // Control bytes become "?" so that a name cannot break a message across lines.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    if (name.size() > shown.size()) text += "...";
    return text;
}

std::uint32_t zip_crc32(std::uint32_t crc, std::string_view bytes) {
    static const CrcTables tables = make_crc_tables();
    const auto byte = [&bytes](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]));
    };
    // Inverting before and after lets a running value be passed back in: `zip_crc32(zip_crc32(0,
    // a), b)` equals `zip_crc32(0, a + b)`, with 0 as the start.
    crc = ~crc;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        // The first four bytes are combined with the register little-endian, as four byte-wise
        // steps would take them one at a time.
        const std::uint32_t low =
            crc ^ (byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24);
        crc = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
              tables[4][low >> 24] ^ tables[3][byte(at + 4)] ^ tables[2][byte(at + 5)] ^
              tables[1][byte(at + 6)] ^ tables[0][byte(at + 7)];
    }
    // The remaining bytes go one at a time: 13 bytes give one eight-byte step and five single
    // steps.
    for (; at < bytes.size(); ++at) crc = tables[0][(crc ^ byte(at)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace lorevane::download
