/*
 * Checks that SystemProxy turns the proxy variables of the environment into the proxy string a
 * transfer is given for a URL, and that moving the object keeps that answer. Each case sets
 * http_proxy and https_proxy through ScopedEnvironment and clears no_proxy. It then builds a fresh
 * SystemProxy, so the object sees the environment as it stands for that case alone.
 */
#include "net/system_proxy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "support/scoped_environment.h"

namespace lorevane::net {
namespace {

using testing::ScopedEnvironment;

// The configuration comes from the environment here; what libproxy answers for it becomes
// the proxy a transfer takes, or none.
TEST(SystemProxyTest, AnswerBecomesTheTransfersProxy) {
    struct Case {
        const char* what;
        std::optional<std::string> http_proxy;
        std::optional<std::string> https_proxy;
        std::string url;
        std::string proxy;
    };
    const Case cases[] = {
        {"nothing configured", std::nullopt, std::nullopt, "http://127.0.0.1:8/a", ""},
        {"an http proxy", "http://127.0.0.1:3128", std::nullopt, "http://127.0.0.1:8/a",
         "http://127.0.0.1:3128"},
        {"credentials kept", "http://u:p@127.0.0.1:3128", std::nullopt, "http://127.0.0.1:8/",
         "http://u:p@127.0.0.1:3128"},
        {"a secure address takes its own proxy", "http://127.0.0.1:3128", "http://127.0.0.1:3129",
         "https://127.0.0.1:8/a", "http://127.0.0.1:3129"},
        {"SOCKS of no stated version is taken as SOCKS 5", "socks://127.0.0.1:1080", std::nullopt,
         "http://127.0.0.1:8/a", "socks5://127.0.0.1:1080"},
        {"SOCKS 4a as it stands", "socks4a://127.0.0.1:1080", std::nullopt, "http://127.0.0.1:8/a",
         "socks4a://127.0.0.1:1080"},
        {"a kind of proxy a transfer cannot use", "ftp://127.0.0.1:21", std::nullopt,
         "http://127.0.0.1:8/a", ""},
        {"an address that is none", "http://127.0.0.1:3128", std::nullopt, "not an address", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ScopedEnvironment guards are declared before the SystemProxy, so the variables are
        // already in place when it is built and are restored only after it is gone.
        const ScopedEnvironment http("http_proxy", c.http_proxy);
        const ScopedEnvironment https("https_proxy", c.https_proxy);
        // no_proxy is cleared as well, so an exemption inherited from the test's own environment
        // cannot empty an expected proxy.
        const ScopedEnvironment exempt("no_proxy", std::nullopt);
        const SystemProxy system;
        EXPECT_EQ(system.proxy_for(c.url), c.proxy);
    }
}

TEST(SystemProxyTest, OwnerCanBeMoved) {
    const ScopedEnvironment http("http_proxy", "http://127.0.0.1:3128");
    SystemProxy first;
    // The moved-from object is later reused as an assignment target, so both move construction and
    // move assignment must carry the configuration across.
    SystemProxy second(std::move(first));
    EXPECT_EQ(second.proxy_for("http://127.0.0.1:8/"), "http://127.0.0.1:3128");
    first = std::move(second);
    EXPECT_EQ(first.proxy_for("http://127.0.0.1:8/"), "http://127.0.0.1:3128");
}

}  // namespace
}  // namespace lorevane::net
