/*
 * Turns raw bytes into text that can be printed. wellFormedLength judges one sequence at a time,
 * toValidUtf8 walks the input with it, and toShownText escapes control characters in that repaired
 * result, so it can rely on valid UTF-8. latin1ToUtf8 stands apart: each byte is a character
 * there, so no input is malformed.
 */
#include "utf8_text.h"

#include <cstdint>
#include <cstdio>

namespace zel::tool {
namespace {

constexpr const char kReplacementCharacter[] = "\xEF\xBF\xBD";

// The lead byte of a multi-byte sequence: its fixed high bits, the sequence
// length in bytes and the smallest code point that needs that length.
struct LeadForm {
    uint8_t mask;
    uint8_t bits;
    size_t length;
    uint32_t minimum;
};

// The fixed bits exclude one another, so at most one row matches. A stray continuation byte (80 to
// BF) or F8 to FF matches none.
constexpr LeadForm kLeadForms[] = {
    {0xE0, 0xC0, 2, 0x80},
    {0xF0, 0xE0, 3, 0x800},
    {0xF8, 0xF0, 4, 0x10000},
};

// The length of the well-formed sequence at the start of bytes, or 0.
size_t wellFormedLength(std::string_view bytes) {
    // Without the cast, a signed char would make bytes from 0x80 up negative and pass them as
    // ASCII. The caller must not pass empty bytes, as byte 0 is read unchecked.
    const auto byteAt = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    if (byteAt(0) < 0x80) {
        return 1;
    }
    for (const LeadForm& form : kLeadForms) {
        if ((byteAt(0) & form.mask) != form.bits) {
            continue;
        }
        if (bytes.size() < form.length) {
            return 0;
        }
        // C2 A9 gives 2 from the lead byte, then 2 << 6 | 0x29 = 0xA9.
        uint32_t codePoint = byteAt(0) & static_cast<uint8_t>(~form.mask);
        for (size_t i = 1; i < form.length; ++i) {
            if ((byteAt(i) & 0xC0) != 0x80) {
                return 0;
            }
            codePoint = (codePoint << 6) | (byteAt(i) & 0x3F);
        }
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        // C0 AF decodes to 0x2F, below the minimum 0x80, so it is refused as overlong.
        if (codePoint < form.minimum || surrogate || codePoint > 0x10FFFF) {
            return 0;
        }
        return form.length;
    }
    return 0;
}

}  // namespace

std::string toValidUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const size_t length = wellFormedLength(bytes);
        if (length == 0) {
            text += kReplacementCharacter;
            // Skipping just one byte keeps what follows a broken sequence: E2 82 41 becomes two
            // U+FFFD and "A".
            bytes.remove_prefix(1);
        } else {
            text.append(bytes.data(), length);
            bytes.remove_prefix(length);
        }
    }
    return text;
}

std::string toShownText(std::string_view bytes) {
    const std::string text = toValidUtf8(bytes);
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        // In valid UTF-8 a C1 control is the two bytes C2 80 to C2 9F.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) < 0xA0;
        char escaped[8] = "";
        if (byte == '\n' || byte == '\r' || byte == '\t') {
            std::snprintf(escaped, sizeof escaped, "\\%c", byte == '\n' ? 'n' : byte == '\r' ? 'r' : 't');
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        } else if (c1) {
            // The second byte equals the code point (C2 85 is U+0085); ++i consumes it so that it
            // is not copied as well.
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<uint8_t>(text[++i]));
        } else {
            shown += text[i];
            continue;
        }
        shown += escaped;
    }
    return shown;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // 0xA9 becomes C2 A9: the top two bits go into the lead byte, the low six into the
            // second.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

}  // namespace zel::tool
