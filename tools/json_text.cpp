#include "json_text.h"

#include <cstdint>
#include <cstdio>

namespace zel::tool {

std::string dumpJson(const nlohmann::ordered_json& json, int indent) {
    // Outside strings a dump holds only ASCII punctuation, digits and
    // letters, so each such byte stands in a string, where an escape means
    // the same character.
    const std::string dumped =
        json.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::string text;
    text.reserve(dumped.size());
    for (size_t i = 0; i < dumped.size(); ++i) {
        const auto byte = static_cast<uint8_t>(dumped[i]);
        const bool c1 = byte == 0xC2 && i + 1 < dumped.size() && static_cast<uint8_t>(dumped[i + 1]) < 0xA0;
        if (byte != 0x7F && !c1) {
            text += dumped[i];
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c1 ? static_cast<uint8_t>(dumped[++i]) : byte);
        text += escape;
    }
    return text;
}

}  // namespace zel::tool
