#include "value_rules.h"

#include "ascii_case.h"
#include "item_keys.h"

namespace zel::tool {
namespace {

// Plain decimal digits whose number is at most 65535: what "%u" and the
// tempo rule read as that number and nothing else.
bool isSmallNumber(const std::string& text) {
    // Five digits at most keep std::stoul from overflowing and throwing. Leading zeros count
    // towards the limit: "00018" passes, "000018" does not.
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
    // Splitting at the first slash refuses both "3/", whose second part is empty, and "1/2/3",
    // whose second part is "2/3".
    return isSmallNumber(text.substr(0, slash)) && isSmallNumber(text.substr(slash + 1));
}

}  // namespace

std::optional<zelmp4_key_info> findWritableKey(const std::string& name, std::string* error) {
    // The exports' editor takes "track" as a key of its own that writes nothing.
    if (equalsIgnoringAsciiCase(name, "track")) {
        *error = "key 'track' writes no item: use name=TITLE for the title or tracknum=N/M for the number";
        return std::nullopt;
    }
    if (std::optional<zelmp4_key_info> key = findExportsKey(name)) {
        return key;
    }
    *error = "'" + name + "' is not an accepted key (see zelmp4 keys)";
    if (const std::string nearest = nearestKey(name); !nearest.empty()) {
        *error += "; did you mean " + nearest + "?";
    }
    return std::nullopt;
}

std::optional<std::string> checkTagValue(const zelmp4_key_info& key, const std::string& value) {
    const std::string given = std::string(key.name) + "=" + value + ": ";
    switch (key.form) {
        case ZELMP4_FORM_PAIR:
            if (!isNumberPair(value)) {
                return given + "expected a number N or a pair N/M, each 0 to 65535";
            }
            break;
        case ZELMP4_FORM_INTEGER:
            if (!isSmallNumber(value)) {
                return given + "expected a whole number of beats per minute, 0 to 65535";
            }
            break;
        case ZELMP4_FORM_FLAG:
            if (!equalsIgnoringAsciiCase(value, "yes") && !equalsIgnoringAsciiCase(value, "no")) {
                return given + "expected yes or no";
            }
            break;
        case ZELMP4_FORM_GENRE:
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

const char* valueForm(const zelmp4_key_info& key) {
    switch (key.form) {
        case ZELMP4_FORM_PAIR:
            return "N or N/M (number N of M, each 0 to 65535)";
        case ZELMP4_FORM_INTEGER:
            return "N (beats per minute, 0 to 65535)";
        case ZELMP4_FORM_FLAG:
            return "yes or no";
        case ZELMP4_FORM_GENRE:
            return "a genre name (stored as its number) or other text, not a number";
        case ZELMP4_FORM_COVER:
            return "IMAGE (a file: JPEG, PNG, BMP, GIF or WebP)";
        default:
            return "any text";
    }
}

}  // namespace zel::tool
