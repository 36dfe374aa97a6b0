// What an item's value means, typed for JSON: numbers as numbers, flags as
// booleans, named values as their code and name, text as it stands.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace zel::tool {

// The value of one `data` box of the item with this code (© is the byte
// 0xA9), of this `data` type; null for bytes with no meaning the tool knows
// (images, UTF-16, unknown types), which `raw` shows.
nlohmann::ordered_json itemValueToJson(const std::string& code, uint32_t dataType,
                                       const std::string& payload);

}  // namespace zel::tool
