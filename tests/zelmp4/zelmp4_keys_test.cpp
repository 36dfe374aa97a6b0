// The named keys: lookup by key, alias and item code, the table's bounds,
// and that every key's item code and form are what the item calls take.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "zelmp4/public_api.h"

namespace zel::test {
namespace {

// Walks the key table by count and index, looks rows up again by each of their spellings, then
// uses each row's form to pick the item call that writes and reads its value. Every struct handed
// to the key calls must carry its size in struct_size first, which keyInfo sets on a zeroed
// struct. The row list from allKeys drives the table-wide tests, while fixed tables of names and
// numbers pin single answers. The last test covers null arguments, indexes past the end and
// structs of other sizes.
zelmp4_key_info keyInfo() {
    zelmp4_key_info info{};
    info.struct_size = sizeof info;
    return info;
}

std::vector<zelmp4_key_info> allKeys() {
    size_t count = 0;
    EXPECT_EQ(zelmp4_key_count(&count), ZELMP4_OK);
    std::vector<zelmp4_key_info> keys;
    for (size_t i = 0; i < count; ++i) {
        // A fresh struct for each row, so a field the call left unset shows as zero or null and
        // not as the row before.
        zelmp4_key_info info = keyInfo();
        EXPECT_EQ(zelmp4_key_get(i, &info), ZELMP4_OK);
        keys.push_back(info);
    }
    return keys;
}

// Splits at whitespace: a run of spaces counts as one gap and an empty list gives no words. The
// list must not be null, as it becomes a std::string.
std::vector<std::string> words(const char* list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// The key a name finds, or "<status N>".
std::string found(const char* name) {
    zelmp4_key_info info = keyInfo();
    const int status = zelmp4_key_find(name, &info);
    // A failure becomes a string too, so one comparison serves rows that expect a key and rows
    // that expect a status.
    return status == ZELMP4_OK ? info.name : "<status " + std::to_string(status) + ">";
}

TEST(PublicKeys, FindsKeysAliasesAndCodes) {
    const std::string none = "<status " + std::to_string(ZELMP4_NOT_FOUND) + ">";
    // Hits stand beside near misses. Names and aliases match whole with case ignored, while codes
    // keep their case: "desc" finds description but "DESC" finds nothing. The last row holds the
    // byte A9 as part of another UTF-8 character, so it must not pass for the code.
    const struct {
        const char* name;
        std::string key;
    } cases[] = {
        {"name", "name"},
        {"TITLE", "name"},  // an alias, case ignored
        {"Album_Artist", "album_artist"},
        {"albumartist", "album_artist"},
        {"album", "album"},           // not taken for album_artist, nor the reverse
        {"\xC2\xA9nam", "name"},      // a code in UTF-8
        {"\xA9nam", "name"},          // ... and as its four bytes
        {"gnre", "genre"},            // a second code of a key
        {"\xC2\xA9wrt", "composer"},  // a code two keys write: the first
        {"desc", "description"},
        {"tvsh", "tv_show"},
        {"show", "tv_show"},
        {"Covr", none},  // codes are exact
        {"DESC", none},
        {"track", none},  // the editor's key that writes nothing
        {"titl", none},
        {"title ", none},
        {"", none},
        {"----:com.apple.iTunes:ISRC", none},
        {"\xC3\xA9nam", none},
    };
    // The quotes in the message make a trailing space or an empty name visible.
    for (const auto& c : cases) EXPECT_EQ(found(c.name), c.key) << '"' << c.name << '"';
}

// A name or alias given twice would make the second key unreachable, and
// a key whose item_key is not its first code would be listed wrongly.
TEST(PublicKeys, EveryRowIsReachableAndWellFormed) {
    const std::vector<zelmp4_key_info> keys = allKeys();
    // Without a lower bound an empty table would pass, since the loop below would check nothing.
    ASSERT_GE(keys.size(), 40u);
    std::set<std::string> names;
    for (const zelmp4_key_info& key : keys) {
        SCOPED_TRACE(key.name);
        std::vector<std::string> spellings = words(key.aliases);
        spellings.push_back(key.name);
        for (const std::string& spelled : spellings) {
            EXPECT_EQ(found(spelled.c_str()), key.name) << spelled;
            // The set spans all rows, so a spelling repeated within one row fails as well, though
            // the lookup above still finds the right key.
            EXPECT_TRUE(names.insert(spelled).second) << spelled;
            // Lookup ignores case but the set does not: "Title" and "title" would count as two
            // spellings here and yet collide in a search. Keeping the table in lower case closes
            // that gap.
            EXPECT_EQ(spelled.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), spelled.npos) << spelled;
        }
        const std::vector<std::string> codes = words(key.item_codes);
        // Must stop the test here, as front() on an empty vector is undefined.
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.front(), key.item_key);
        for (const std::string& code : codes) {
            // Two keys may share a code and the lookup gives the first of them, so the key found
            // need not be this one. It only has to list the code among its own.
            zelmp4_key_info byCode = keyInfo();
            ASSERT_EQ(zelmp4_key_find(code.c_str(), &byCode), ZELMP4_OK) << code;
            EXPECT_NE(std::string(byCode.item_codes).find(code), std::string::npos);
        }
        EXPECT_GT(std::strlen(key.meaning), 0u);
        // The two range checks rely on TEXT having the lowest value of the forms and COVER the
        // highest.
        EXPECT_GE(key.form, ZELMP4_FORM_TEXT);
        EXPECT_LE(key.form, ZELMP4_FORM_COVER);
        const bool ranged = key.form == ZELMP4_FORM_INTEGER || key.form == ZELMP4_FORM_PAIR;
        // Holds both ways: integers and pairs must have a maximum, and the other forms must leave
        // it at zero.
        EXPECT_EQ(ranged, key.maximum > 0);
        EXPECT_EQ(key.minimum, 0);
        if (key.form != ZELMP4_FORM_INTEGER) {
            EXPECT_STREQ(key.value_names, "");
        }
        for (const std::string& named : words(key.value_names)) {
            const size_t equals = named.find('=');
            // Has to end the test: npos + 1 wraps to 0, so substr would hand the whole word to
            // stoll.
            ASSERT_NE(equals, named.npos) << named;
            // For a word such as "name=2" the sign is at index 4, and substr(5) gives "2".
            const int64_t value = std::stoll(named.substr(equals + 1));
            EXPECT_TRUE(value >= key.minimum && value <= key.maximum) << named;
        }
    }
}

// Each key's value, given in its form to the item calls on its item_key:
// its range is the one the file's item can hold, and it reads back.
TEST(PublicKeys, EveryKeyWritesItsItemInItsForm) {
    TempDir dir;
    const std::string path = copyOfData(dir, "aac_faststart.m4a");
    const std::vector<zelmp4_key_info> keys = allKeys();
    // Keys can share an item_key, and a later write replaces the earlier value. Keyed by item and
    // not by key name, the map holds what the file should have at the end.
    std::map<std::string, std::string> textByItem;  // the last text set wins
    {
        // The block ends this handle's scope before the path is opened again, so the checks below
        // read what was saved and not what the editing handle holds.
        Handle file = open(path, ZELMP4_EDIT);
        static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0};
        for (const zelmp4_key_info& key : keys) {
            SCOPED_TRACE(key.name);
            const char* item = key.item_key;
            switch (key.form) {
                case ZELMP4_FORM_TEXT:
                    // The key's name is part of the value, so text that landed in another key's
                    // item is noticed on reading.
                    textByItem[item] = std::string("v ") + key.name;
                    EXPECT_EQ(zelmp4_set_text(file.get(), item, textByItem[item].c_str()), ZELMP4_OK);
                    break;
                case ZELMP4_FORM_INTEGER:
                    // The refused value goes first and the accepted one second, so the read below
                    // expects the maximum.
                    EXPECT_EQ(zelmp4_set_integer(file.get(), item, key.maximum + 1), ZELMP4_TOO_BIG);
                    EXPECT_EQ(zelmp4_set_integer(file.get(), item, key.maximum), ZELMP4_OK);
                    break;
                case ZELMP4_FORM_PAIR:
                    // The cast keeps maximum + 1 intact only while it fits 32 bits; a maximum of
                    // 4294967295 would wrap to 0 and no longer test the limit.
                    EXPECT_EQ(zelmp4_set_pair(file.get(), item, uint32_t(key.maximum + 1), 1),
                              ZELMP4_TOO_BIG);
                    EXPECT_EQ(zelmp4_set_pair(file.get(), item, uint32_t(key.maximum), 2), ZELMP4_OK);
                    break;
                case ZELMP4_FORM_FLAG:
                    EXPECT_EQ(zelmp4_set_bool(file.get(), item, 1), ZELMP4_OK);
                    break;
                case ZELMP4_FORM_GENRE:
                    // Genre and cover calls take no item key, so for these forms item goes unused.
                    EXPECT_EQ(zelmp4_set_genre(file.get(), "Jazz"), ZELMP4_OK);
                    break;
                case ZELMP4_FORM_COVER:
                    EXPECT_EQ(zelmp4_set_cover(file.get(), png, sizeof png, 0), ZELMP4_OK);
                    break;
            }
        }
        // With null as the second argument the result lands in the path itself, which is opened
        // again below.
        EXPECT_EQ(zelmp4_save(file.get(), nullptr), ZELMP4_OK);
    }
    Handle file = open(path, ZELMP4_READ);
    for (const zelmp4_key_info& key : keys) {
        SCOPED_TRACE(key.name);
        // Declared ahead of the switch because C++ forbids jumping past an initialised variable
        // into a later case. They start afresh for each key, so a value from the key before cannot
        // satisfy a check.
        int64_t number = 0;
        uint32_t first = 0, total = 0;
        int flag = 0;
        char* genre = nullptr;
        switch (key.form) {
            case ZELMP4_FORM_TEXT:
                EXPECT_EQ(textOf(file.get(), key.item_key), textByItem[key.item_key]);
                break;
            case ZELMP4_FORM_INTEGER:
                // For example, a maximum of 255 stored in one byte is 0xFF, which comes back as
                // -1.
                EXPECT_EQ(zelmp4_get_integer(file.get(), key.item_key, &number), ZELMP4_OK);
                // Signed for type 21: the widest value of a fixed width reads as -1.
                EXPECT_TRUE(number == key.maximum || number == -1) << number;
                break;
            case ZELMP4_FORM_PAIR:
                EXPECT_EQ(zelmp4_get_pair(file.get(), key.item_key, &first, &total), ZELMP4_OK);
                EXPECT_EQ(first, key.maximum);
                EXPECT_EQ(total, 2u);
                break;
            case ZELMP4_FORM_FLAG:
                EXPECT_EQ(zelmp4_get_bool(file.get(), key.item_key, &flag), ZELMP4_OK);
                EXPECT_EQ(flag, 1);
                break;
            case ZELMP4_FORM_GENRE:
                EXPECT_EQ(zelmp4_get_genre(file.get(), &genre), ZELMP4_OK);
                EXPECT_STREQ(genre, "Jazz");
                // The caller owns the returned string and gives it back through the library's own
                // call.
                zelmp4_buffer_free(genre);
                break;
            case ZELMP4_FORM_COVER:
                EXPECT_EQ(coversOf(file.get()).size(), 1u);
                break;
        }
    }
}

// The thirteen exports' editor takes these and no others ("track" it takes
// too, but it writes nothing).
TEST(PublicKeys, TheExportsKeysAreTheCommonTags) {
    std::set<std::string> exportsKeys;
    for (const zelmp4_key_info& key : allKeys()) {
        if (key.exports_key)
            exportsKeys.insert(key.name);
    }
    const std::set<std::string> expected = {"album_artist", "album",    "tracknum", "artist", "comment",
                                            "compilation",  "composer", "created",  "disk",   "tool",
                                            "genre",        "name",     "tempo",    "writer", "group",
                                            "cover",        "encoder",  "gapless"};
    // Comparing whole sets fails on a missing key as well as on an extra one, whatever the table's
    // order.
    EXPECT_EQ(exportsKeys, expected);
}

TEST(PublicKeys, GenreNamesAndNumbers) {
    const struct {
        int number;
        const char* name;
    } known[] = {{1, "Blues"}, {18, "Rock"}, {80, "Hard Rock"}, {84, "Swing"}};
    for (const auto& genre : known) {
        EXPECT_STREQ(zelmp4_genre_name(genre.number), genre.name);
        EXPECT_EQ(zelmp4_genre_number(genre.name), genre.number);
    }
    // Numbers start at 1, which leaves 0 free to mean "no such genre" in the other direction. Of
    // the names, 84 is the last, so 85 already gives null.
    for (const int number : {0, -1, 85, 255}) EXPECT_EQ(zelmp4_genre_name(number), nullptr) << number;
    EXPECT_EQ(zelmp4_genre_number("hard ROCK"), 80);
    // Only case is forgiven: a trailing space or a cut-off name does not match.
    for (const char* name : {"Rock ", "Roc", "", "Krautrock"})
        EXPECT_EQ(zelmp4_genre_number(name), 0) << name;
    EXPECT_EQ(zelmp4_genre_number(nullptr), 0);
}

TEST(PublicKeys, BoundsAndStructSizes) {
    size_t count = 0;
    EXPECT_EQ(zelmp4_key_count(nullptr), ZELMP4_MISUSE);
    ASSERT_EQ(zelmp4_key_count(&count), ZELMP4_OK);
    zelmp4_key_info info = keyInfo();
    // The ASSERT on the count above does not rule out zero, but then count - 1 would wrap to
    // SIZE_MAX and this call would not return OK.
    EXPECT_EQ(zelmp4_key_get(count - 1, &info), ZELMP4_OK);
    EXPECT_EQ(zelmp4_key_get(count, &info), ZELMP4_NOT_FOUND);
    // An index check written as index + 1 <= count would wrap to 0 here and let the index through.
    EXPECT_EQ(zelmp4_key_get(SIZE_MAX, &info), ZELMP4_NOT_FOUND);
    EXPECT_EQ(zelmp4_key_get(0, nullptr), ZELMP4_MISUSE);
    EXPECT_EQ(zelmp4_key_find(nullptr, &info), ZELMP4_MISUSE);
    EXPECT_EQ(zelmp4_key_find("name", nullptr), ZELMP4_MISUSE);

    // A caller of the first header with this struct knows the fields up to
    // maximum: it gets those and nothing is written past them.
    const size_t oldSize = offsetof(zelmp4_key_info, maximum) + sizeof(int64_t);
    // No size at all, room for struct_size alone, and one byte short of the smallest struct
    // accepted.
    for (const size_t size : {size_t(0), sizeof(size_t), oldSize - 1}) {
        info = keyInfo();
        info.struct_size = size;
        EXPECT_EQ(zelmp4_key_get(0, &info), ZELMP4_MISUSE) << size;
        EXPECT_EQ(zelmp4_key_find("name", &info), ZELMP4_MISUSE) << size;
        // A refused call leaves the caller's fields as they were.
        EXPECT_EQ(info.name, nullptr);
    }
    // Aligned so that it can be passed as the struct, and 8 bytes longer than the full one so that
    // a write past even today's end shows.
    alignas(zelmp4_key_info) unsigned char block[sizeof(zelmp4_key_info) + 8];
    std::memset(block, 0xEE, sizeof block);
    zelmp4_key_info old{};
    old.struct_size = oldSize;
    // Copies only the size, which must therefore be the struct's first member. The other bytes
    // keep the 0xEE fill.
    std::memcpy(block, &old, sizeof old.struct_size);
    ASSERT_EQ(zelmp4_key_find("bpm", reinterpret_cast<zelmp4_key_info*>(block)), ZELMP4_OK);
    std::memcpy(&old, block, oldSize);
    EXPECT_EQ(old.struct_size, oldSize);
    EXPECT_STREQ(old.name, "tempo");
    EXPECT_EQ(old.maximum, 65535);
    // A call that filled the whole struct regardless of struct_size would change bytes from
    // oldSize on.
    for (size_t i = oldSize; i < sizeof block; ++i) EXPECT_EQ(block[i], 0xEE) << i;
}

}  // namespace
}  // namespace zel::test
