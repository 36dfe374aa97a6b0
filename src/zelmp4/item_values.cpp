/*
 * Converts between the raw bytes of an item's value and the text, integers, number pairs and genre
 * names that callers work with. The readers go by the value's type, its size or both, and answer
 * false where the bytes do not fit; their output counts only on true. For writing, a caller looks
 * up the width of an item code and passes it to the encoder, where a width of 0 means the
 * narrowest that fits. Image data is told apart by its leading bytes alone. Nothing here keeps
 * state between calls.
 */
#include "zelmp4/item_values.h"

#include <cstring>

#include "editor/tag_keys.h"
#include "mp4/boxes/four_cc.h"
#include "zelmp4/item_key.h"
#include "zelmp4/zelmp4.h"

namespace zel::api {
namespace {

using zel::mp4::fourCc;

constexpr uint32_t kUtf8Sort = 4;  // UTF-8 for sorting, as iTunes writes sort names

// Takes a code point up to 0x10FFFF that is not a surrogate half; utf16ToUtf8 has ruled the halves
// out before it calls. For example, 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Big-endian UTF-16 (the iTunes type 2), pairs joined; false for a lone half.
bool utf16ToUtf8(const std::vector<uint8_t>& bytes, std::string& text) {
    if (bytes.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t unit = (uint32_t(bytes[i]) << 8) | bytes[i + 1];
        // A low half is valid only after a high one, and the pair branch below consumes it there.
        // One met here stands alone.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 3 >= bytes.size())
                return false;
            const uint32_t low = (uint32_t(bytes[i + 2]) << 8) | bytes[i + 3];
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of two then skips the low half.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUtf8(text, unit);
    }
    return true;
}

// The payload size in bytes that integerWidth gives for one item code.
struct Width {
    uint32_t code;
    unsigned bytes;
};

// Widths the common players read: one byte for flags and kinds, two for
// tempo, genre and movement numbers, four for store IDs and TV seasons and
// episodes, eight for a playlist ID.
constexpr Width kIntegerWidths[] = {
    {fourCc("cpil"), 1}, {fourCc("pgap"), 1}, {fourCc("pcst"), 1},    {fourCc("stik"), 1},
    {fourCc("rtng"), 1}, {fourCc("hdvd"), 1}, {fourCc("shwm"), 1},    {fourCc("akID"), 1},
    {fourCc("tmpo"), 2}, {fourCc("gnre"), 2}, {fourCc("\xA9mvi"), 2}, {fourCc("\xA9mvc"), 2},
    {fourCc("geID"), 4}, {fourCc("cnID"), 4}, {fourCc("atID"), 4},    {fourCc("sfID"), 4},
    {fourCc("cmID"), 4}, {fourCc("tves"), 4}, {fourCc("tvsn"), 4},    {fourCc("plID"), 8},
};

}  // namespace

// Clears text first, but a failed conversion can leave part of the text or invalid bytes in it.
bool textOf(const ItemValueRecord& value, std::string& text) {
    text.clear();
    if (value.type == ZELMP4_TYPE_UTF16)
        return utf16ToUtf8(value.bytes, text);
    if (value.type != ZELMP4_TYPE_UTF8 && value.type != kUtf8Sort)
        return false;
    text.assign(value.bytes.begin(), value.bytes.end());
    return isUtf8(text.data(), text.size());
}

bool integerOf(const ItemValueRecord& value, int64_t& number) {
    const size_t size = value.bytes.size();
    if (value.type != ZELMP4_TYPE_INTEGER && value.type != ZELMP4_TYPE_IMPLICIT)
        return false;
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return false;
    uint64_t bits = 0;
    for (uint8_t byte : value.bytes) bits = (bits << 8) | byte;
    // A one-byte FF of the integer type becomes -1, while the same byte of the implicit type stays
    // 255. Eight bytes are left out because they fill the number already, and a shift by 64 is
    // undefined.
    if (value.type == ZELMP4_TYPE_INTEGER && size < 8 && (value.bytes[0] & 0x80))
        bits |= ~uint64_t(0) << (size * 8);  // sign-extended
    number = int64_t(bits);
    return true;
}

// Looks at the size and not at the type. The first two bytes and any past the sixth are ignored:
// 00 00 00 03 00 0C reads as 3 of 12.
bool pairOf(const ItemValueRecord& value, uint32_t& number, uint32_t& total) {
    if (value.bytes.size() < 6)
        return false;
    number = (uint32_t(value.bytes[2]) << 8) | value.bytes[3];
    total = (uint32_t(value.bytes[4]) << 8) | value.bytes[5];
    return true;
}

// Two passes, so that a readable text genre wins over a numeric one wherever they stand in the
// list. Only the first value of an item is tried, and an item that cannot be read does not end the
// search.
bool genreOf(const std::vector<ItemRecord>& items, std::string& genre) {
    for (const ItemRecord& item : items) {
        if (item.code == fourCc("\xA9gen") && !item.values.empty() && textOf(item.values.front(), genre))
            return true;
    }
    for (const ItemRecord& item : items) {
        int64_t number = 0;
        if (item.code == fourCc("gnre") && !item.values.empty() && integerOf(item.values.front(), number) &&
            number >= 1 && number <= int64_t(zel::kGenreCount)) {
            // Genre numbers start at 1 and the table at 0.
            genre = zel::GenreNameTable[number - 1];
            return true;
        }
    }
    return false;
}

unsigned integerWidth(uint32_t code) {
    for (const Width& width : kIntegerWidths) {
        if (width.code == code)
            return width.bytes;
    }
    return 0;
}

bool encodeInteger(int64_t value, unsigned width, std::vector<uint8_t>& out) {
    if (width == 0) {
        width = 8;
        // The narrowest width is chosen by signed range, because integerOf sign-extends integer
        // values. So 127 takes one byte but 128 takes two: a lone 0x80 would read back as -128.
        for (unsigned candidate : {1u, 2u, 4u}) {
            const int64_t low = -(int64_t(1) << (candidate * 8 - 1));
            const int64_t high = (int64_t(1) << (candidate * 8 - 1)) - 1;
            if (value >= low && value <= high) {
                width = candidate;
                break;
            }
        }
    } else if (width < 8) {
        // A fixed width holds the value signed or unsigned: 255 is a valid
        // one-byte rating as -1 would be.
        const int64_t low = -(int64_t(1) << (width * 8 - 1));
        // For a width of 2 the range is -32768 to 65535. A width of 8 needs no check, as it holds
        // every int64_t. A value out of range returns before out is touched.
        const int64_t high = (int64_t(1) << (width * 8)) - 1;
        if (value < low || value > high)
            return false;
    }
    out.clear();
    // Writes the highest byte first: 300 in two bytes is 01 2C.
    for (unsigned i = width; i > 0; --i) out.push_back(uint8_t(uint64_t(value) >> ((i - 1) * 8)));
    return true;
}

uint32_t imageFormat(const uint8_t* bytes, size_t size) {
    const auto startsWith = [bytes, size](const char* magic, size_t length) {
        // The size is tested first, so memcmp does not read past a short buffer; an empty one
        // matches nothing and ends as implicit.
        return size >= length && std::memcmp(bytes, magic, length) == 0;
    };
    if (startsWith("\xFF\xD8\xFF", 3))
        return ZELMP4_TYPE_JPEG;
    if (startsWith("\x89PNG\r\n\x1A\n", 8))
        return ZELMP4_TYPE_PNG;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return ZELMP4_TYPE_GIF;
    if (startsWith("BM", 2))
        return ZELMP4_TYPE_BMP;
    return ZELMP4_TYPE_IMPLICIT;
}

}  // namespace zel::api
