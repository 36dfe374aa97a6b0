/*
 * Turns the text of an item key into a four-character code plus, for a freeform item, its meaning
 * and name, and builds such text back from the parts. Parsing reads the code first and lets it
 * decide what may follow: a plain code must end the key, while a freeform code needs two more
 * parts. A code byte stands for one character up to U+00FF, so a byte such as 0xA9 takes two bytes
 * in the text. The UTF-8 check serves both the raw-byte fallback and the freeform parts.
 */
#include "zelmp4/item_key.h"

#include <cstdint>
#include <cstring>

namespace zel::api {
namespace {

// Decodes one code character: a byte below 0x80, or the two-byte UTF-8 form
// of U+0080 to U+00FF. Returns the bytes it took, 0 for anything else.
size_t codeCharacter(const unsigned char* text, uint8_t& byte) {
    if (text[0] < 0x80) {
        byte = text[0];
        return 1;
    }
    if ((text[0] == 0xC2 || text[0] == 0xC3) && (text[1] & 0xC0) == 0x80) {
        // The lead's low two bits become the top two of the byte: C2 A9 gives 0x80 | 0x29 = 0xA9,
        // and C3 A9 gives 0xC0 | 0x29 = 0xE9.
        byte = uint8_t(((text[0] & 0x03) << 6) | (text[1] & 0x3F));
        return 2;
    }
    return 0;
}

// The code at the start of key: its UTF-8 form, else four raw bytes that
// are not UTF-8 ("\xA9nam"). Returns the bytes it took, 0 when neither.
size_t readCode(const char* key, zel::mp4::FourCc& code) {
    const auto* text = reinterpret_cast<const unsigned char*>(key);
    size_t used = 0;
    code = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        // Stops at the NUL, so a short key is not read past its end.
        const size_t taken = text[used] ? codeCharacter(text + used, byte) : 0;
        if (taken == 0)
            break;
        code = (code << 8) | byte;
        used += taken;
        if (i == 3)
            return used;
    }
    const size_t length = std::strlen(key);
    // The UTF-8 test keeps a three-character key out: "©na" is also four bytes long, but it is
    // valid UTF-8 and so is refused. The code is built afresh, since the loop may have shifted
    // some characters into it.
    if (length == 4 && !isUtf8(key, length)) {
        code = (zel::mp4::FourCc(text[0]) << 24) | (zel::mp4::FourCc(text[1]) << 16) |
               (zel::mp4::FourCc(text[2]) << 8) | zel::mp4::FourCc(text[3]);
        return 4;
    }
    return 0;
}

void appendCodeCharacter(std::string& out, uint8_t byte) {
    if (byte < 0x80) {
        out += char(byte);
    } else {
        out += char(0xC0 | (byte >> 6));
        out += char(0x80 | (byte & 0x3F));
    }
}

}  // namespace

// Resets target before anything else, so nothing of an earlier key survives. After a false return
// it may hold a code or parts already read, so use it only on true.
bool parseItemKey(const char* key, ItemTarget& target) {
    target = ItemTarget{};
    if (key == nullptr)
        return false;
    const size_t used = readCode(key, target.code);
    if (used == 0)
        return false;
    target.freeform = target.code == zel::mp4::fourCc("----");
    const char* rest = key + used;
    if (!target.freeform)
        return *rest == '\0';
    // "----:MEAN:NAME": the meaning ends at the first colon after it.
    if (*rest != ':')
        return false;
    const char* colon = std::strchr(rest + 1, ':');
    if (colon == nullptr || colon == rest + 1 || colon[1] == '\0')
        return false;
    // The meaning cannot contain a colon but the name can: "----:a:b:c" gives the meaning "a" and
    // the name "b:c".
    target.mean.assign(rest + 1, colon);
    target.name.assign(colon + 1);
    return isUtf8(target.mean.data(), target.mean.size()) && isUtf8(target.name.data(), target.name.size());
}

std::string itemKeyText(zel::mp4::FourCc code, const std::string* mean, const std::string* name) {
    std::string key;
    for (int shift = 24; shift >= 0; shift -= 8) appendCodeCharacter(key, uint8_t(code >> shift));
    if (mean != nullptr && name != nullptr)
        key += ":" + *mean + ":" + *name;
    return key;
}

bool isUtf8(const char* text, size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = bytes[i];
        size_t extra = 0;
        uint32_t value = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            value = lead & 0x07;
        } else {
            return false;
        }
        // The sequence needs extra bytes after the lead; a text that ends inside one is refused
        // before those bytes are read.
        if (length - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (bytes[i + k] & 0x3F);
        }
        // Indexed by the count of continuation bytes, to refuse overlong forms: C0 80 decodes to
        // 0, below the 0x80 that a two-byte form must reach. Entry 0 goes unused, as one-byte
        // characters have already continued.
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace zel::api
