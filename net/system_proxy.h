#pragma once

#include <string>

struct pxProxyFactory_;

// The proxy that the desktop's configuration names for an address, as libproxy reads it: the
// environment (http_proxy, https_proxy, no_proxy), the desktop's own settings, or a proxy
// auto-configuration script.
namespace lorevane::net {

class SystemProxy {
  public:
    SystemProxy();
    ~SystemProxy();
    SystemProxy(SystemProxy&& other) noexcept;
    SystemProxy& operator=(SystemProxy&& other) noexcept;
    SystemProxy(const SystemProxy&) = delete;
    SystemProxy& operator=(const SystemProxy&) = delete;

    // The first proxy named for `url` that a transfer can use, as TransferRequest::proxy takes
    // it; empty text when the connection is to be direct, or when nothing usable is named.
    std::string proxy_for(const std::string& url) const;

  private:
    pxProxyFactory_* factory_;
};

}  // namespace lorevane::net
