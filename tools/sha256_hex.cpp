// SHA-256 without loading a crypto library at start-up, which would cost
// every run its time: small images are digested here (sha256_digest.cpp),
// and where libcrypto can be loaded at the first large one, its
// processor-accelerated digest does it, several times faster on a large
// cover.
#include "sha256_hex.h"

#include <dlfcn.h>

#include "sha256_digest.h"

namespace zel::tool {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned int kDigestSize = 32;

std::string toHex(const unsigned char* digest, size_t size) {
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += kHexDigits[digest[i] >> 4];
        hex += kHexDigits[digest[i] & 0x0F];
    }
    return hex;
}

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

// Below this the load costs more than the plain digest.
constexpr size_t kWorthLoading = 64 * 1024;

bool cryptoDigest(const void* data, size_t size, unsigned char* digest) {
    if (size < kWorthLoading) {
        return false;
    }
    static const LoadedCrypto crypto;
    unsigned int length = 0;
    return crypto.digest != nullptr &&
           crypto.digest(data, size, digest, &length, crypto.sha256, nullptr) == 1 && length == kDigestSize;
}

}  // namespace

std::string sha256Hex(const void* data, size_t size) {
    unsigned char digest[kDigestSize];
    if (cryptoDigest(data, size, digest)) {
        return toHex(digest, sizeof digest);
    }
    const std::array<uint8_t, kDigestSize> computed = sha256Digest(data, size);
    return toHex(computed.data(), computed.size());
}

}  // namespace zel::tool
