#include "demo/seven_zip.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>

#include <clocale>
#include <ctime>
#include <memory>

namespace lorevane::demo {
namespace {

struct WriterFree {
    void operator()(archive* writer) const { archive_write_free(writer); }
};
struct EntryFree {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// For the life of the object, this thread reads multibyte text as UTF-8: libarchive turns entry
// names into 7z's UTF-16 through the thread's locale, which is "C" in a program that never set
// one, and would garble every name beyond ASCII.
class Utf8OnThisThread {
  public:
    Utf8OnThisThread() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
        if (utf8_ != locale_t{}) before_ = uselocale(utf8_);
    }
    ~Utf8OnThisThread() {
        if (utf8_ == locale_t{}) return;
        uselocale(before_);
        freelocale(utf8_);
    }
    Utf8OnThisThread(const Utf8OnThisThread&) = delete;
    Utf8OnThisThread& operator=(const Utf8OnThisThread&) = delete;

  private:
    locale_t utf8_;
    locale_t before_{};
};

la_ssize_t append(archive*, void* out, const void* bytes, std::size_t size) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
    return static_cast<la_ssize_t>(size);
}

}  // namespace

std::string seven_zip(const std::vector<ZipMember>& members, int year, int month, int day) {
    std::tm noon{};
    noon.tm_year = year - 1900;
    noon.tm_mon = month - 1;
    noon.tm_mday = day;
    noon.tm_hour = 12;
    const std::time_t time = timegm(&noon);

    const Utf8OnThisThread utf8;
    std::string out;
    const std::unique_ptr<archive, WriterFree> writer(archive_write_new());
    // Unblocked: the archive ends where its data ends, without padding.
    if (!writer || archive_write_set_format_7zip(writer.get()) != ARCHIVE_OK ||
        archive_write_set_bytes_per_block(writer.get(), 0) != ARCHIVE_OK ||
        archive_write_open2(writer.get(), &out, nullptr, append, nullptr, nullptr) != ARCHIVE_OK)
        return {};
    for (const ZipMember& member : members) {
        const std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
        archive_entry_update_pathname_utf8(entry.get(), member.name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(member.content.size()));
        archive_entry_set_mtime(entry.get(), time, 0);
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(writer.get(), member.content.data(), member.content.size()) !=
                static_cast<la_ssize_t>(member.content.size()))
            return {};
    }
    // The directory is written at the close.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) return {};
    return out;
}

}  // namespace lorevane::demo
