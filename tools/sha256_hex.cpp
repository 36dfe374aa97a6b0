// SHA-256 without loading a crypto library at start-up, which would cost
// every run its milliseconds: libmd (small, loaded with the tool) computes
// it, and where libcrypto can be loaded at the first digest, its
// processor-accelerated one does, several times faster on a large cover.
// Without libmd the tool links OpenSSL's libcrypto as before.
#include "sha256_hex.h"

#ifdef ZEL_SHA256_LIBMD
#include <sha2.h>
#ifndef _WIN32
#include <dlfcn.h>
#endif
#else
#include <openssl/evp.h>

#include <memory>
#endif

namespace zel::tool {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string toHex(const unsigned char* digest, size_t size) {
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += kHexDigits[digest[i] >> 4];
        hex += kHexDigits[digest[i] & 0x0F];
    }
    return hex;
}

#ifdef ZEL_SHA256_LIBMD
#ifndef _WIN32
// EVP_Digest and EVP_sha256, by their C signatures (the EVP_MD stays opaque).
using EvpDigest = int (*)(const void*, size_t, unsigned char*, unsigned int*, const void*, void*);
using EvpSha256 = const void* (*)();

struct LoadedCrypto {
    EvpDigest digest = nullptr;
    const void* sha256 = nullptr;

    LoadedCrypto() {
        void* library = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return;
        }
        const auto sha256Of = reinterpret_cast<EvpSha256>(dlsym(library, "EVP_sha256"));
        digest = reinterpret_cast<EvpDigest>(dlsym(library, "EVP_Digest"));
        sha256 = sha256Of != nullptr ? sha256Of() : nullptr;
        if (sha256 == nullptr) {
            digest = nullptr;
        }
    }
};

// Below this the load costs more than libmd's slower digest.
constexpr size_t kWorthLoading = 64 * 1024;

bool cryptoDigest(const void* data, size_t size, unsigned char* digest) {
    if (size < kWorthLoading) {
        return false;
    }
    static const LoadedCrypto crypto;
    unsigned int length = 0;
    return crypto.digest != nullptr &&
           crypto.digest(data, size, digest, &length, crypto.sha256, nullptr) == 1 &&
           length == SHA256_DIGEST_LENGTH;
}
#else
bool cryptoDigest(const void*, size_t, unsigned char*) {
    return false;
}
#endif
#endif

}  // namespace

#ifdef ZEL_SHA256_LIBMD
std::string sha256Hex(const void* data, size_t size) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    if (!cryptoDigest(data, size, digest)) {
        SHA2_CTX context;
        SHA256Init(&context);
        SHA256Update(&context, static_cast<const uint8_t*>(data), size);
        SHA256Final(digest, &context);
    }
    return toHex(digest, sizeof digest);
}
#else
std::string sha256Hex(const void* data, size_t size) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), data, size) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1) {
        return {};
    }
    return toHex(digest, digestLength);
}
#endif

}  // namespace zel::tool
