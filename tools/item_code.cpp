/*
 * Turns the spelling of an item on a command line into the code, or the mean and name, that items
 * in a file are compared with. parseItemName picks the form by the first ':' left after an
 * optional "----:" and sends text without one through codeBytes. ItemName::names then tests an
 * item found in a file against the parsed one.
 */
#include "item_code.h"

namespace zel::tool {
namespace {

constexpr char kCopyrightByte = '\xA9';
constexpr char kFreeformPrefix[] = "----:";

// The code's bytes in the file's form: © (UTF-8 C2 A9) becomes the byte A9.
std::optional<std::string> codeBytes(const std::string& text) {
    std::string code;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == 0xC2 && i + 1 < text.size() && text[i + 1] == kCopyrightByte) {
            code += kCopyrightByte;
            ++i;
        } else if (byte >= 0x20 && byte < 0x7F) {
            code += text[i];
        } else {
            return std::nullopt;
        }
    }
    if (code.size() != 4) {
        return std::nullopt;
    }
    return code;
}

}  // namespace

bool ItemName::names(const std::string& itemCode, const std::optional<std::string>& meanAndName) const {
    if (itemCode != code) {
        return false;
    }
    return !isFreeform() || (meanAndName && *meanAndName == mean + ":" + name);
}

std::optional<ItemName> parseItemName(const std::string& text) {
    ItemName item;
    item.given = text;
    std::string rest = text;
    if (rest.compare(0, sizeof kFreeformPrefix - 1, kFreeformPrefix) == 0) {
        rest.erase(0, sizeof kFreeformPrefix - 1);
    }
    const size_t colon = rest.find(':');
    if (colon == std::string::npos) {
        // The whole text is converted, not rest: "----:abcd" has nine bytes and is refused, where
        // rest alone would pass as the code "abcd".
        const std::optional<std::string> code = codeBytes(text);
        if (!code) {
            return std::nullopt;
        }
        item.code = *code;
        return item;
    }
    item.code = "----";
    item.mean = rest.substr(0, colon);
    item.name = rest.substr(colon + 1);
    if (item.mean.empty() || item.name.empty()) {
        return std::nullopt;
    }
    return item;
}

}  // namespace zel::tool
