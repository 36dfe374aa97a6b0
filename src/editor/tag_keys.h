// The accepted tag keys and the genre names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zel {

struct TagKey {
    // The MP4 item code, first byte most significant ("aART" is 0x61415254).
    uint32_t code;
    // Lower-case key name, 4 to 12 bytes.
    const char* key;
    // One line describing the key's value; nothing reads it at run time.
    const char* usage;
};

constexpr size_t kTagKeyCount = 19;
constexpr size_t kGenreCount = 84;

// Where one key begins another ("album" / "album_artist", "track" /
// "tracknum"), the longer key stands first: the first match wins.
extern const TagKey TagKeyTable[kTagKeyCount];

// Genre number = position + 1: 1 to 80 are the ID3v1 list, 81 to 84 four more.
extern const char* const GenreNameTable[kGenreCount];

// Position of the first row whose key, with ASCII letters compared without
// case, is a prefix of name; -1 when none is. name must not be null.
int32_t findTagKey(const char* name);

// The genre number (1 to 84) of a name equal to a table entry without regard
// to ASCII case, comparing the whole of the first `length` bytes; 0 for none.
uint16_t findGenreNumber(const char* name, size_t length);

// ASCII-only lower-casing: other bytes compare as they are.
constexpr char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace zel
