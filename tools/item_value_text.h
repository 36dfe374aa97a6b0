// What an item's value means, in words, for zelmp4 info: numbers, pairs,
// flags, named values, genres and dates decoded from the bytes the item
// holds; any other value as its size and first bytes in hexadecimal.
#pragma once

#include <cstdint>
#include <string>

namespace zel::tool {

// The value of one `data` box of the item with this code (© is the byte
// 0xA9), of this `data` type, as valid UTF-8: text as it stands, line
// breaks included (toShownText makes it one line for text output).
std::string describeItemValue(const std::string& code, uint32_t dataType, const std::string& payload);

// A big-endian integer of 1, 2, 3, 4 or 8 bytes, signed for type 21; false
// for any other size.
bool readItemInteger(const std::string& bytes, uint32_t type, int64_t& value);

// Whether the item with this code holds a yes/no flag (cpil, pgap, ...).
bool isFlagCode(const std::string& code);

}  // namespace zel::tool
