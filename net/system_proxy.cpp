#include "net/system_proxy.h"

#include <proxy.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "net/shared_library.h"

namespace lorevane::net {
namespace {

// libproxy's functions, from the library opened on the first download; none when it cannot be
// loaded, and then downloads go direct.
struct ProxyLibrary {
    decltype(&px_proxy_factory_new) factory_new;
    decltype(&px_proxy_factory_get_proxies) get_proxies;
    decltype(&px_proxy_factory_free_proxies) free_proxies;
    decltype(&px_proxy_factory_free) factory_free;
};

const ProxyLibrary* proxy_library() {
    static const std::optional<ProxyLibrary> loaded = []() -> std::optional<ProxyLibrary> {
        SharedLibrary library(LOREVANE_PROXY_SONAME);
        ProxyLibrary f{};
        if (library.find(f.factory_new, "px_proxy_factory_new") &&
            library.find(f.get_proxies, "px_proxy_factory_get_proxies") &&
            library.find(f.free_proxies, "px_proxy_factory_free_proxies") &&
            library.find(f.factory_free, "px_proxy_factory_free"))
            return f;
        return std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

// The answers a transfer can take as they stand; anything else but "socks" is skipped.
constexpr std::array usable_schemes = {"http://",    "https://",  "socks4://",
                                       "socks4a://", "socks5://", "socks5h://"};

// libproxy's "socks" leaves the version open. SOCKS 5 is what desktops mean by it today, and
// it is what other desktop programs try first.
constexpr std::string_view any_socks = "socks://";

std::string usable_proxy(std::string_view answer) {
    for (const std::string_view scheme : usable_schemes) {
        if (answer.starts_with(scheme) && answer.size() > scheme.size()) return std::string(answer);
    }
    if (answer.starts_with(any_socks) && answer.size() > any_socks.size()) {
        return "socks5://" + std::string(answer.substr(any_socks.size()));
    }
    return {};
}

// Frees the list libproxy hands back, on every way out.
class ProxyList {
  public:
    explicit ProxyList(char** entries) : entries_(entries) {}
    ~ProxyList() {
        if (entries_ != nullptr) proxy_library()->free_proxies(entries_);
    }
    ProxyList(const ProxyList&) = delete;
    ProxyList& operator=(const ProxyList&) = delete;

    char** get() const { return entries_; }

  private:
    char** entries_;
};

}  // namespace

SystemProxy::SystemProxy()
    : factory_(proxy_library() != nullptr ? proxy_library()->factory_new() : nullptr) {}

SystemProxy::~SystemProxy() {
    if (factory_ != nullptr) proxy_library()->factory_free(factory_);
}

SystemProxy::SystemProxy(SystemProxy&& other) noexcept
    : factory_(std::exchange(other.factory_, nullptr)) {}

SystemProxy& SystemProxy::operator=(SystemProxy&& other) noexcept {
    std::swap(factory_, other.factory_);
    return *this;
}

std::string SystemProxy::proxy_for(const std::string& url) const {
    if (factory_ == nullptr) return {};
    const ProxyList answers(proxy_library()->get_proxies(factory_, url.c_str()));
    if (answers.get() == nullptr) return {};
    for (char** entry = answers.get(); *entry != nullptr; ++entry) {
        const std::string_view answer(*entry);
        if (answer == "direct://") return {};
        std::string proxy = usable_proxy(answer);
        if (!proxy.empty()) return proxy;
    }
    return {};
}

}  // namespace lorevane::net
