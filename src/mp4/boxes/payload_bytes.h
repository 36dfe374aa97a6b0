// The bytes of a box payload: a vector whose growth does not zero them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace zel::mp4 {

// Allocates bytes that are not zeroed when a vector grows: a payload read
// from the file is filled by the read at once. A resize of a payload
// therefore leaves the new bytes undefined: it is for a read or a copy
// that fills them; growth meant as zeros is inserted as zeros.
template <typename T>
struct UnzeroedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnzeroedAllocator<U>;
    };
    UnzeroedAllocator() = default;
    template <typename U>
    UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

using PayloadBytes = std::vector<uint8_t, UnzeroedAllocator<uint8_t>>;

inline bool operator==(const PayloadBytes& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
inline bool operator==(const std::vector<uint8_t>& a, const PayloadBytes& b) {
    return b == a;
}
inline bool operator!=(const PayloadBytes& a, const std::vector<uint8_t>& b) {
    return !(a == b);
}
inline bool operator!=(const std::vector<uint8_t>& a, const PayloadBytes& b) {
    return !(b == a);
}

}  // namespace zel::mp4
