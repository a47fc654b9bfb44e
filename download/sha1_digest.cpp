/*
 * Computes the SHA-1 through the crypto library's digest calls: a new context, init with the SHA-1
 * method, one update over all the bytes, then final. Each call must return 1, and any failure, a
 * missing library or a context that cannot be made gives empty text.
 */
#include "download/sha1_digest.h"

#include <memory>

#include "download/crypto_library.h"

namespace lorevane::download {

std::string sha1_digest(std::string_view bytes) {
    const CryptoLibrary* crypto = crypto_library();
    if (crypto == nullptr) return {};
    // The deleter frees the context on every return path below; a null context is never passed to
    // it.
    const auto free_context = [crypto](EVP_MD_CTX* context) { crypto->context_free(context); };
    const std::unique_ptr<EVP_MD_CTX, decltype(free_context)> context(crypto->context_new(),
                                                                      free_context);
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!context || crypto->init(context.get(), crypto->sha1(), nullptr) != 1 ||
        crypto->update(context.get(), bytes.data(), bytes.size()) != 1 ||
        crypto->final(context.get(), value, &length) != 1)
        return {};
    return std::string(reinterpret_cast<const char*>(value), length);
}

}  // namespace lorevane::download
