// Buffers handed to the caller: malloc'd, so that zelmp4_buffer_free (free)
// releases every one of them, whatever struct heads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace zel::api {

// A copy of bytes with a NUL after them.
inline char* copyOut(const void* bytes, size_t size) {
    char* out = static_cast<char*>(std::malloc(size + 1));
    if (out == nullptr)
        throw std::bad_alloc();
    if (size > 0)
        std::memcpy(out, bytes, size);
    out[size] = '\0';
    return out;
}

// One block: a head struct, then an array, then bytes (texts, payloads).
// Sized by a first pass, filled by a second.
class BlockWriter {
public:
    explicit BlockWriter(size_t headAndArrays) : used_(headAndArrays), size_(headAndArrays) {}

    void reserveBytes(size_t size) { size_ += size; }
    void reserveText(const std::string& text) { size_ += text.size() + 1; }

    // Allocates the block (zeroed); its first byte is the head.
    void* allocate() {
        block_ = static_cast<unsigned char*>(std::calloc(1, size_));
        if (block_ == nullptr)
            throw std::bad_alloc();
        return block_;
    }
    const uint8_t* putBytes(const void* bytes, size_t size) {
        unsigned char* at = block_ + used_;
        if (size > 0)
            std::memcpy(at, bytes, size);
        used_ += size;
        return at;
    }
    const char* putText(const std::string& text) {
        const char* at = reinterpret_cast<const char*>(putBytes(text.c_str(), text.size() + 1));
        return at;
    }

private:
    unsigned char* block_ = nullptr;
    size_t used_;
    size_t size_;
};

}  // namespace zel::api
