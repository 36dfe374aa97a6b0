/*
 * Looks up tag key names and genre names by scanning two constant tables from the top. The row
 * findTagKey returns leads applyEntry to an item code, and that code picks how the queued value is
 * stored; a genre value then goes through findGenreNumber as well. Both searches ignore ASCII
 * case, but a key only has to begin the given name, while a genre must match it in full. Nothing
 * here changes at run time, so calls may come in any order.
 */
#include "editor/tag_keys.h"

#include <cstring>

namespace zel {

namespace {

// Puts the first character in the top byte, so 'c', 'p', 'i', 'l' gives 0x6370696C. The uint8_t
// casts matter where char is signed: 0xA9 would be negative there, and the braces reject that
// conversion as narrowing.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return (uint32_t{static_cast<uint8_t>(a)} << 24) | (uint32_t{static_cast<uint8_t>(b)} << 16) |
           (uint32_t{static_cast<uint8_t>(c)} << 8) | uint32_t{static_cast<uint8_t>(d)};
}

// The byte 0xA9 that begins the iTunes text item codes.
constexpr char kCopyright = static_cast<char>(0xA9);

}  // namespace

// The list must fill all kTagKeyCount rows: a shorter one still compiles but leaves null keys,
// which findTagKey would dereference.
const TagKey TagKeyTable[kTagKeyCount] = {
    {fourCC('a', 'A', 'R', 'T'), "album_artist", "usage: album_artist=album artist"},
    {fourCC(kCopyright, 'a', 'l', 'b'), "album", "usage: album=name"},
    {fourCC('t', 'r', 'k', 'n'), "tracknum", "usage: track=x/N"},
    {fourCC(kCopyright, 't', 'r', 'k'), "track", "usage: track=name"},
    {fourCC(kCopyright, 'A', 'R', 'T'), "artist", "usage: artist=name"},
    {fourCC(kCopyright, 'c', 'm', 't'), "comment", "usage: comment=any comment"},
    {fourCC('c', 'p', 'i', 'l'), "compilation", "usage: compilation=yes,no"},
    {fourCC(kCopyright, 'c', 'o', 'm'), "composer", "usage: composer=name"},
    {fourCC(kCopyright, 'd', 'a', 'y'), "created", "usage: created=time"},
    {fourCC('d', 'i', 's', 'k'), "disk", "usage: disk=x/N"},
    {fourCC(kCopyright, 't', 'o', 'o'), "tool", "usage: tool=name"},
    {fourCC('g', 'n', 'r', 'e'), "genre", "usage: genre=name"},
    {fourCC(kCopyright, 'n', 'a', 'm'), "name", "usage: name=name"},
    {fourCC('t', 'm', 'p', 'o'), "tempo", "usage: tempo=integer"},
    {fourCC(kCopyright, 'w', 'r', 't'), "writer", "usage: writer=name"},
    {fourCC(kCopyright, 'g', 'r', 'p'), "group", "usage: group=name"},
    {fourCC('c', 'o', 'v', 'r'), "cover", "usage: cover=file.jpg,file.png"},
    {fourCC(kCopyright, 'e', 'n', 'c'), "encoder", "usage: encoder=name"},
    {fourCC('p', 'g', 'a', 'p'), "gapless", "usage: gapless=yes,no"},
};

// clang-format off
const char* const GenreNameTable[kGenreCount] = {
    /*  1 */ "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk",
    /*  7 */ "Grunge", "Hip-Hop", "Jazz", "Metal", "New Age", "Oldies",
    /* 13 */ "Other", "Pop", "R&B", "Rap", "Reggae", "Rock",
    /* 19 */ "Techno", "Industrial", "Alternative", "Ska", "Death Metal", "Pranks",
    /* 25 */ "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk",
    /* 31 */ "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House",
    /* 37 */ "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass",
    /* 43 */ "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    /* 49 */ "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    /* 55 */ "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    /* 61 */ "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret",
    /* 67 */ "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    /* 73 */ "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    /* 79 */ "Rock & Roll", "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing",
};
// clang-format on

int32_t findTagKey(const char* name) {
    for (size_t row = 0; row < kTagKeyCount; ++row) {
        const char* key = TagKeyTable[row].key;
        // Keys are stored in lower case, so only name is folded; a capital letter in a key could
        // never match.
        size_t i = 0;
        // A NUL in name differs from every key byte, so a short name stops here.
        while (key[i] != '\0' && foldAscii(name[i]) == key[i]) {
            ++i;
        }
        // The whole key matched, whatever follows it in name: "tracknumber" gives row 2, while
        // "track" fails there at its sixth byte and gives row 3.
        if (key[i] == '\0') {
            return static_cast<int32_t>(row);
        }
    }
    return -1;
}

uint16_t findGenreNumber(const char* name, size_t length) {
    for (size_t position = 0; position < kGenreCount; ++position) {
        const char* genre = GenreNameTable[position];
        // Equal lengths keep the loop below inside both strings, so name needs no NUL, and an
        // empty name finds nothing because no entry is empty.
        if (std::strlen(genre) != length) {
            continue;
        }
        size_t i = 0;
        while (i < length && foldAscii(name[i]) == foldAscii(genre[i])) {
            ++i;
        }
        if (i == length) {
            // "rock" is found at position 17 and gives 18.
            return static_cast<uint16_t>(position + 1);
        }
    }
    // Numbers start at 1, which leaves 0 free to make applyGenre store the text itself.
    return 0;
}

}  // namespace zel
