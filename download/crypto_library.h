#pragma once

#include <openssl/evp.h>

// libcrypto's digest functions, from the library opened on the first digest (libcurl has mostly
// loaded it by then). Only this module includes OpenSSL's headers.
namespace lorevane::download {

struct CryptoLibrary {
    decltype(&EVP_MD_CTX_new) context_new;
    decltype(&EVP_MD_CTX_free) context_free;
    decltype(&EVP_sha1) sha1;
    decltype(&EVP_sha256) sha256;
    decltype(&EVP_DigestInit_ex) init;
    decltype(&EVP_DigestUpdate) update;
    decltype(&EVP_DigestFinal_ex) final;
};

// Null when the library cannot be loaded, and then no digest is sound.
const CryptoLibrary* crypto_library();

}  // namespace lorevane::download
