// libmd where it is found: a few kilobytes loaded with the tool, where
// libcrypto would add its own start-up to every run. OpenSSL elsewhere.
#include "sha256_hex.h"

#ifdef ZEL_SHA256_LIBMD
#include <sha2.h>
#else
#include <openssl/evp.h>

#include <memory>
#endif

namespace zel::tool {

#ifdef ZEL_SHA256_LIBMD
std::string sha256Hex(const void* data, size_t size) {
    char hex[SHA256_DIGEST_STRING_LENGTH];
    if (SHA256Data(static_cast<const uint8_t*>(data), size, hex) == nullptr) {
        return {};
    }
    return hex;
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
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < digestLength; ++i) {
        hex += kHexDigits[digest[i] >> 4];
        hex += kHexDigits[digest[i] & 0x0F];
    }
    return hex;
}
#endif

}  // namespace zel::tool
