#include "catalogue/catalogue.h"

#include "net/transfer.h"

namespace lorevane::catalogue {

Catalogue::Catalogue(ui::WindowOperations& ops, std::string site_base_url, text::Bytes placeholder)
    : ops_(ops),
      reader_(std::move(site_base_url)),
      placeholder_(std::move(placeholder)),
      clock_(site::steady_milliseconds) {}

bool Catalogue::superseded(std::uint64_t load) const {
    return load != load_ || net::transfers_abandoned();
}

site::KeepGoing Catalogue::keep_going(std::optional<std::uint64_t> load) {
    return [this, load] {
        const auto still_wanted = [this, load] {
            return load ? !superseded(*load) : !net::transfers_abandoned();
        };
        if (!still_wanted()) return false;
        ops_.process_pending_messages();
        return still_wanted();
    };
}

}  // namespace lorevane::catalogue
