/*
 * Turns stored title bytes into UTF-8 of limited length. A byte-order mark selects the UTF-16
 * conversion, other text is copied, and both paths end in the same cut, so the limit applies to
 * the converted bytes.
 */
#include "mp4/chapters/chapter_text.h"

namespace zel::mp4 {

namespace {

bool isContinuationByte(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

// Picks the shortest form for the code point: U+20AC needs three bytes and becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(char(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(char(0xC0 | (codePoint >> 6)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(char(0xE0 | (codePoint >> 12)));
        out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (codePoint >> 18)));
        out.push_back(char(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(char(0x80 | (codePoint & 0x3F)));
    }
}

std::string utf16ToUtf8(const uint8_t* units, size_t size, bool bigEndian) {
    constexpr uint32_t kReplacement = 0xFFFD;
    auto unitAt = [&](size_t i) -> uint32_t {
        const uint8_t* p = units + 2 * i;
        return bigEndian ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[1] << 8 | p[0]);
    };
    size_t count = size / 2;
    std::string out;
    // Three bytes per unit is the upper bound, as a surrogate pair makes four bytes from two
    // units.
    out.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        uint32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The extra increment skips
                // the low half; a high half without a partner leaves the next unit to be converted
                // by itself.
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
    }
    return out;
}

}  // namespace

// For the bytes 61 E2 82 AC and a limit of 3, the first dropped byte AC is a continuation; the
// search goes back to the lead byte E2 at index 1, and only 61 is kept.
std::string cutAtUtf8Boundary(std::string text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    size_t cut = maxBytes;
    // The first dropped byte continues a character: cut before that
    // character's lead byte (a UTF-8 sequence is at most 4 bytes long).
    if (isContinuationByte(uint8_t(text[cut]))) {
        size_t lead = cut;
        while (lead > 0 && cut - lead < 3 && isContinuationByte(uint8_t(text[lead - 1]))) --lead;
        // Without a lead byte in reach these are stray bytes, not a split character, and the cut
        // stays at maxBytes.
        if (lead > 0 && uint8_t(text[lead - 1]) >= 0xC0)
            cut = lead - 1;
    }
    text.resize(cut);
    return text;
}

std::string titleFromSampleText(const uint8_t* text, size_t size) {
    std::string title;
    if (size >= 2 && text[0] == 0xFE && text[1] == 0xFF) {
        title = utf16ToUtf8(text + 2, size - 2, true);
    } else if (size >= 2 && text[0] == 0xFF && text[1] == 0xFE) {
        title = utf16ToUtf8(text + 2, size - 2, false);
    } else {
        title.assign(reinterpret_cast<const char*>(text), size);
    }
    return cutAtUtf8Boundary(std::move(title), kMaxChapterTitleBytes);
}

}  // namespace zel::mp4
