// sha256_hex.h through Windows' own cryptography (bcrypt.dll), which every
// Windows has, in place of OpenSSL.
#include "sha256_hex.h"

#include <windows.h>

#include <bcrypt.h>

#include <climits>
#include <vector>

namespace zel::tool {

namespace {

// Hashes with a provider that is open; false on any failure.
bool hashWith(BCRYPT_ALG_HANDLE algorithm, const void* data, ULONG size, unsigned char (&digest)[32]) {
    DWORD objectSize = 0;
    ULONG written = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH,
                                          reinterpret_cast<PUCHAR>(&objectSize), sizeof objectSize, &written,
                                          0))) {
        return false;
    }
    // The hash object is the caller's memory on every Windows since Vista.
    std::vector<UCHAR> object(objectSize);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, object.data(), objectSize, nullptr, 0, 0))) {
        return false;
    }
    const bool hashed =
        BCRYPT_SUCCESS(BCryptHashData(hash, static_cast<PUCHAR>(const_cast<void*>(data)), size, 0)) &&
        BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    BCryptDestroyHash(hash);
    return hashed;
}

}  // namespace

std::string sha256Hex(const void* data, size_t size) {
    if (size > ULONG_MAX) {
        return {};
    }
    unsigned char digest[32];
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        return {};
    }
    const bool hashed = hashWith(algorithm, data, static_cast<ULONG>(size), digest);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!hashed) {
        return {};
    }
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace zel::tool
