#include "value_rules.h"

#include <cstring>

#include "ascii_case.h"
#include "editor/tag_keys.h"
#include "item_keys.h"

namespace zel::tool {
namespace {

constexpr uint32_t fourCC(const char (&text)[5]) {
    return uint32_t{static_cast<uint8_t>(text[0])} << 24 | uint32_t{static_cast<uint8_t>(text[1])} << 16 |
           uint32_t{static_cast<uint8_t>(text[2])} << 8 | uint32_t{static_cast<uint8_t>(text[3])};
}

// Plain decimal digits whose number is at most 65535: what "%u" and the
// tempo rule read as that number and nothing else.
bool isSmallNumber(const std::string& text) {
    if (text.empty() || text.size() > 5) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return std::stoul(text) <= UINT16_MAX;
}

bool isNumberPair(const std::string& text) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return isSmallNumber(text);
    }
    return isSmallNumber(text.substr(0, slash)) && isSmallNumber(text.substr(slash + 1));
}

}  // namespace

std::optional<int32_t> findWritableKey(const std::string& name, std::string* error) {
    for (size_t row = 0; row < kTagKeyCount; ++row) {
        if (!equalsIgnoringAsciiCase(name, TagKeyTable[row].key)) {
            continue;
        }
        if (TagKeyTable[row].code == fourCC("\251trk")) {
            *error =
                "key 'track' writes no item: use name=TITLE for the title or tracknum=N/M for the number";
            return std::nullopt;
        }
        return static_cast<int32_t>(row);
    }
    *error = "'" + name + "' is not an accepted key (see zelmp4 keys)";
    if (const std::string nearest = nearestKey(name); !nearest.empty()) {
        *error += "; did you mean " + nearest + "?";
    }
    return std::nullopt;
}

std::optional<std::string> checkTagValue(int32_t row, const std::string& value) {
    const TagKey& key = TagKeyTable[row];
    const std::string given = std::string(key.key) + "=" + value + ": ";
    switch (key.code) {
        case fourCC("trkn"):
        case fourCC("disk"):
            if (!isNumberPair(value)) {
                return given + "expected a number N or a pair N/M, each 0 to 65535";
            }
            break;
        case fourCC("tmpo"):
            if (!isSmallNumber(value)) {
                return given + "expected a whole number of beats per minute, 0 to 65535";
            }
            break;
        case fourCC("cpil"):
        case fourCC("pgap"):
            if (!equalsIgnoringAsciiCase(value, "yes") && !equalsIgnoringAsciiCase(value, "no")) {
                return given + "expected yes or no";
            }
            break;
        case fourCC("gnre"):
            // A known name becomes its number; any other text is kept as
            // free text, so "18" or "(18)" would be a genre called "18".
            if (isSmallNumber(value) || (value.size() > 2 && value.front() == '(' && value.back() == ')' &&
                                         isSmallNumber(value.substr(1, value.size() - 2)))) {
                return given +
                       "expected a genre name (Rock is stored as its number) or free text, not a number";
            }
            break;
        default:
            // Text or an image file.
            break;
    }
    return std::nullopt;
}

const char* valueForm(int32_t row) {
    switch (TagKeyTable[row].code) {
        case fourCC("\251trk"):
            return nullptr;
        case fourCC("trkn"):
        case fourCC("disk"):
            return "N or N/M (number N of M, each 0 to 65535)";
        case fourCC("tmpo"):
            return "N (beats per minute, 0 to 65535)";
        case fourCC("cpil"):
        case fourCC("pgap"):
            return "yes or no";
        case fourCC("gnre"):
            return "a genre name (stored as its number) or other text, not a number";
        case fourCC("covr"):
            return "IMAGE (a file: JPEG, PNG, BMP, GIF or WebP)";
        default:
            return "any text";
    }
}

}  // namespace zel::tool
