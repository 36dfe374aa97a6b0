// Structs that carry their size: a caller built against an older header
// passes a shorter one, and gets the fields it knows.
#pragma once

#include <cstdint>
#include <cstring>

#include "zelmp4/zelmp4.h"

namespace zel::api {

// The smallest struct a caller may pass: its size and one field.
constexpr uint32_t kSmallestCallerStruct = 8;

template <typename Struct>
int copyToCaller(const Struct& value, Struct* out) {
    if (out == nullptr || out->size < kSmallestCallerStruct)
        return ZELMP4_MISUSE;
    const uint32_t copied = out->size < sizeof(Struct) ? out->size : uint32_t(sizeof(Struct));
    std::memcpy(static_cast<void*>(out), &value, copied);
    out->size = copied;
    return ZELMP4_OK;
}

}  // namespace zel::api
