/*
 * Checks the lookup tables and number readers that turn a tag's name and value into file data. A
 * name is matched by prefix against the ordered rows of TagKeyTable, so the order decides between
 * keys that share a beginning, while a genre must match a whole name, and its position gives its
 * number. The two number readers differ on values out of range: scanUnsigned wraps at 32 bits and
 * moves its cursor so that reading can go on, while leadingInteger stops at the signed limits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/decimal_scan.h"
#include "editor/tag_keys.h"

namespace zel {
namespace {

struct KeyCase {
    const char* name;
    // Index into TagKeyTable, counted from 0.
    int32_t row;
};

// The key has to be a prefix of the name, not the reverse, and the first matching row wins.
// "album_artist" therefore stands before "album", and "tracknum" before "track"; the other way
// round, the longer keys could never be found. "albumartist" lacks the underscore and falls
// through to "album".
TEST(FindTagKey, MatchesTheFirstRowWhoseKeyBeginsTheName) {
    const KeyCase cases[] = {
        {"album_artist", 0}, {"Album_Artist2", 0}, {"album", 1},    {"ALBUM", 1},       {"albumartist", 1},
        {"album artist", 1}, {"albumXYZ", 1},      {"tracknum", 2}, {"TrackNumber", 2}, {"track", 3},
        {"trackname", 3},    {"artist", 4},        {"comment", 5},  {"compilation", 6}, {"composer", 7},
        {"created", 8},      {"disk", 9},          {"tool", 10},    {"genre", 11},      {"name", 12},
        {"tempo", 13},       {"writer", 14},       {"group", 15},   {"cover", 16},      {"cover=a.jpg", 16},
        {"encoder", 17},     {"gapless", 18},      {"GAPLESS", 18},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(findTagKey(c.name), c.row) << c.name;
    }
}

TEST(FindTagKey, RefusesNamesThatBeginWithNoKey) {
    const char* const names[] = {"",       "alb",  "disc", "title",    "year", "date",
                                 " album", "trac", "albu", "\xC4lbum", "a",    "tempx"};
    for (const char* name : names) {
        EXPECT_EQ(findTagKey(name), -1) << name;
    }
    // "album_" is only the start of "album_artist", but it begins with "album".
    EXPECT_EQ(findTagKey("ALBUM_"), 1);
}

TEST(FindTagKey, FoldsOnlyAsciiCapitals) {
    // 0xC1 is not 'a' with case folded; '_' is not matched by any other byte.
    EXPECT_EQ(findTagKey("\xC1LBUM"), -1);
    // The "-" fails against the "_" of row 0, but the name still begins with "album", so row 1
    // takes it.
    EXPECT_EQ(findTagKey("album-artist"), 1);
    EXPECT_EQ(findTagKey("ALBUM_ARTIST"), 0);
}

TEST(TagKeyTable, RowsCarryTheirItemCodeAndUsage) {
    struct Row {
        const char* code;
        const char* key;
    };
    // \251 is the byte 0xA9.
    const Row rows[kTagKeyCount] = {
        {"aART", "album_artist"}, {"\251alb", "album"},   {"trkn", "tracknum"},    {"\251trk", "track"},
        {"\251ART", "artist"},    {"\251cmt", "comment"}, {"cpil", "compilation"}, {"\251com", "composer"},
        {"\251day", "created"},   {"disk", "disk"},       {"\251too", "tool"},     {"gnre", "genre"},
        {"\251nam", "name"},      {"tmpo", "tempo"},      {"\251wrt", "writer"},   {"\251grp", "group"},
        {"covr", "cover"},        {"\251enc", "encoder"}, {"pgap", "gapless"},
    };
    for (size_t i = 0; i < kTagKeyCount; ++i) {
        // Reading through uint8_t keeps 0xA9 positive. Where char is signed, it would be extended
        // with ones and spoil the upper bytes of the code.
        const auto* c = reinterpret_cast<const uint8_t*>(rows[i].code);
        // The first character goes into the highest byte: "aART" becomes 0x61415254.
        const uint32_t expected = uint32_t{c[0]} << 24 | uint32_t{c[1]} << 16 | uint32_t{c[2]} << 8 | c[3];
        EXPECT_EQ(TagKeyTable[i].code, expected) << i;
        EXPECT_STREQ(TagKeyTable[i].key, rows[i].key);
        const std::string usagePrefix = std::string("usage: ");
        EXPECT_EQ(std::string(TagKeyTable[i].usage).compare(0, usagePrefix.size(), usagePrefix), 0);
        // Every key finds its own row: no earlier key is a prefix of it.
        EXPECT_EQ(findTagKey(rows[i].key), static_cast<int32_t>(i));
    }
    // These two constants are written out, so an error in the packing above cannot hide by being
    // made on both sides.
    EXPECT_EQ(TagKeyTable[0].code, 0x61415254u);
    EXPECT_EQ(TagKeyTable[1].code, 0xA9616C62u);
}

TEST(GenreNameTable, NumbersAreThePositionPlusOne) {
    struct GenreCase {
        const char* name;
        uint16_t number;
    };
    // Case is ignored but spelling is not: "Psychadelic" is the spelling in the table and
    // "Psychedelic" finds nothing. Blanks at either end also prevent a match. 0 means not found,
    // which is why the numbers start at 1.
    const GenreCase cases[] = {
        {"Blues", 1},      {"blues", 1},        {"rock", 18},      {"ROCK", 18},
        {"Rock", 18},      {"R&B", 15},         {"Jazz+Funk", 30}, {"Instrumental Rock", 48},
        {"Top 40", 61},    {"Psychadelic", 68}, {"Lo-Fi", 72},     {"Rock & Roll", 79},
        {"Folk/Rock", 82}, {"Swing", 84},       {"folk-rock", 0},  {"Psychedelic", 0},
        {"Rock ", 0},      {" Rock", 0},        {"", 0},           {"Roc", 0},
    };
    for (const GenreCase& c : cases) {
        EXPECT_EQ(findGenreNumber(c.name, std::strlen(c.name)), c.number) << c.name;
    }
    // Only the given length is compared: "Rock" inside a longer buffer.
    EXPECT_EQ(findGenreNumber("Rockabilly", 4), 18);
}

// If two names were equal apart from case, one of them would answer with the other's number and
// fail here.
TEST(GenreNameTable, NamesDifferWithoutRegardToCase) {
    for (size_t a = 0; a < kGenreCount; ++a) {
        const char* name = GenreNameTable[a];
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(findGenreNumber(name, std::strlen(name)), a + 1) << name;
    }
}

TEST(ScanUnsigned, ReadsAsFormattedInputReadsPercentU) {
    struct ScanCase {
        const char* text;
        bool read;
        uint32_t value;
        size_t consumed;
    };
    // Values wrap modulo 2^32: 4294967296 gives 0 and "-1" gives 4294967295. The consumed count
    // includes leading blanks and the sign, so "\t\n+5x" takes 4. On failure the cursor stays at
    // the start, even after blanks or a sign were seen, and value keeps its 0.
    const ScanCase cases[] = {
        {"12", true, 12, 2},
        {"  7/3", true, 7, 3},
        {"\t\n+5x", true, 5, 4},
        {"-1", true, 4294967295u, 2},
        {"4294967295", true, 4294967295u, 10},
        {"4294967296", true, 0, 10},
        {"70000", true, 70000, 5},
        {"99999999999999999999999", true, 4135583743u, 23},
        {"", false, 0, 0},
        {" ", false, 0, 0},
        {"/12", false, 0, 0},
        {"- 5", false, 0, 0},
        {"+", false, 0, 0},
        {"abc", false, 0, 0},
    };
    for (const ScanCase& c : cases) {
        const char* cursor = c.text;
        uint32_t value = 0;
        EXPECT_EQ(scanUnsigned(cursor, value), c.read) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.consumed) << c.text;
    }
}

TEST(LeadingInteger, SaturatesAtTheSigned32BitRange) {
    struct IntegerCase {
        const char* text;
        int32_t value;
    };
    // Out of range, the nearest limit is returned, where scanUnsigned would wrap. The lowest value
    // is written as -2147483647 - 1 because 2147483648 does not fit in an int before the minus is
    // applied.
    const IntegerCase cases[] = {
        {"120", 120},
        {"120 bpm", 120},
        {"  -1", -1},
        {"+42", 42},
        {"fast", 0},
        {"", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"999999999999999999999999", 2147483647},
        {"12a3", 12},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(leadingInteger(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace zel
