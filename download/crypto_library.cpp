/*
 * Resolves libcrypto's digest functions once per process and hands every caller the same table, or
 * null.
 */
#include "download/crypto_library.h"

#include <optional>

#include "net/shared_library.h"

namespace lorevane::download {

const CryptoLibrary* crypto_library() {
    static const std::optional<CryptoLibrary> loaded = []() -> std::optional<CryptoLibrary> {
        net::SharedLibrary library(LOREVANE_CRYPTO_SONAME);
        CryptoLibrary f{};
        if (library.find(f.context_new, "EVP_MD_CTX_new") &&
            library.find(f.context_free, "EVP_MD_CTX_free") && library.find(f.sha1, "EVP_sha1") &&
            library.find(f.sha256, "EVP_sha256") && library.find(f.init, "EVP_DigestInit_ex") &&
            library.find(f.update, "EVP_DigestUpdate") &&
            library.find(f.final, "EVP_DigestFinal_ex"))
            return f;
        // One missing symbol withholds the whole table, so no caller sees it partly filled. The
        // answer is fixed for the rest of the process.
        return std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

}  // namespace lorevane::download
