// The named keys: the common tags the editor writes, with the names users of
// other taggers type for them, then the other items a tagger sets.
#include <cstddef>
#include <cstring>
#include <new>

#include "zelmp4/item_key.h"
#include "zelmp4/zelmp4.h"

namespace {

// The largest unsigned values of one, two and four bytes, used as the maximum of integer keys;
// kShort also bounds the two halves of a pair.
constexpr int64_t kByte = 255;
constexpr int64_t kShort = 65535;
constexpr int64_t kLong = 4294967295;

// A row: name, item code, aliases, meaning, form, range, codes, value names.
constexpr zelmp4_key_info row(const char* name, const char* code, const char* aliases, const char* meaning,
                              int form, int64_t maximum, const char* codes, const char* valueNames) {
    // Starting from an all-zero struct leaves exports_key at 0, so a row counts as an exports key
    // only when exportsKey wraps it. The struct_size set here is the full size; copyKey puts the
    // caller's own size back after copying.
    zelmp4_key_info key{};
    key.struct_size = sizeof(zelmp4_key_info);
    key.name = name;
    key.item_key = code;
    key.aliases = aliases;
    key.meaning = meaning;
    key.form = form;
    key.maximum = maximum;
    key.item_codes = codes;
    key.value_names = valueNames;
    return key;
}

// Text rows have no range, so their maximum is 0, and the item code doubles as the list of codes
// that findKey searches.
constexpr zelmp4_key_info text(const char* name, const char* code, const char* aliases, const char* meaning) {
    return row(name, code, aliases, meaning, ZELMP4_FORM_TEXT, 0, code, "");
}

// The maximum is the caller's to give, and it should agree with the width that integerWidth has
// for the code: tmpo is two bytes wide and gets 65535.
constexpr zelmp4_key_info number(const char* name, const char* code, const char* aliases, const char* meaning,
                                 int64_t maximum, const char* valueNames = "") {
    return row(name, code, aliases, meaning, ZELMP4_FORM_INTEGER, maximum, code, valueNames);
}

// For the flag, pair, genre and cover forms. The codes argument is for a key that covers more than
// one item, as genre does with its text and its number; when null, the main code is the whole
// list. A pair gets 65535 because pairOf reads each half as 16 bits.
constexpr zelmp4_key_info other(const char* name, const char* code, const char* aliases, const char* meaning,
                                int form, const char* codes = nullptr) {
    return row(name, code, aliases, meaning, form, form == ZELMP4_FORM_PAIR ? kShort : 0,
               codes ? codes : code, "");
}

// A key the exports' editor takes too.
constexpr zelmp4_key_info exportsKey(zelmp4_key_info key) {
    // Works on its own copy of the row and returns it, which lets the table be built as a
    // constant.
    key.exports_key = 1;
    return key;
}

// The common tags first (the keys of the exports' editor), in the order the
// tool lists them. An alias stands only where a name means one thing: "track" is no alias of tracknum (the
// editor reads it as a key of its own that writes nothing).
constexpr zelmp4_key_info kKeys[] = {
    exportsKey(text("album_artist", "aART", "albumartist album_artists", "album artist")),
    exportsKey(text("album", "\u00A9alb", "", "album")),
    exportsKey(other("tracknum", "trkn", "track_number tracknumber trackno", "track number N of M",
                     ZELMP4_FORM_PAIR)),
    exportsKey(text("artist", "\u00A9ART", "", "artist")),
    exportsKey(text("comment", "\u00A9cmt", "comments", "comment")),
    exportsKey(other("compilation", "cpil", "", "part of a compilation", ZELMP4_FORM_FLAG)),
    exportsKey(text("composer", "\u00A9wrt", "", "composer")),
    exportsKey(
        text("created", "\u00A9day", "year date release_date releasedate day", "release date or year")),
    exportsKey(other("disk", "disk", "disc disc_number discnumber disknumber", "disc number N of M",
                     ZELMP4_FORM_PAIR)),
    exportsKey(text("tool", "\u00A9too", "encoding_tool encodingtool", "encoding tool")),
    exportsKey(other("genre", "\u00A9gen", "", "genre", ZELMP4_FORM_GENRE, "\u00A9gen gnre")),
    exportsKey(text("name", "\u00A9nam", "title song", "title")),
    exportsKey(number("tempo", "tmpo", "bpm", "beats per minute", kShort)),
    exportsKey(text("writer", "\u00A9wrt", "", "composer (the same item as composer)")),
    exportsKey(text("group", "\u00A9grp", "grouping", "grouping")),
    exportsKey(
        other("cover", "covr", "picture artwork", "cover images, the first one shown", ZELMP4_FORM_COVER)),
    exportsKey(text("encoder", "\u00A9enc", "encoded_by encodedby", "encoded by")),
    exportsKey(other("gapless", "pgap", "gapless_playback", "gapless playback", ZELMP4_FORM_FLAG)),

    text("sort_name", "sonm", "sortname sort_title sorttitle", "title as sorted"),
    text("sort_artist", "soar", "sortartist", "artist as sorted"),
    text("sort_album_artist", "soaa", "sortalbumartist", "album artist as sorted"),
    text("sort_album", "soal", "sortalbum", "album as sorted"),
    text("sort_composer", "soco", "sortcomposer sortwriter", "composer as sorted"),
    text("sort_show", "sosn", "sortshow sort_tv_show sorttvshow", "TV show as sorted"),
    text("lyrics", "\u00A9lyr", "lyric", "lyrics"),
    text("copyright", "cprt", "", "copyright"),
    text("description", "desc", "", "description"),
    text("long_description", "ldes", "longdescription longdesc synopsis", "long description"),
    // 4 is the older form of explicit, still found in files.
    number("media_kind", "stik", "media_type mediatype mediakind", "media kind", kByte,
           "music=1 audiobook=2 musicvideo=6 movie=9 tvshow=10 booklet=11 ringtone=14 podcast=21 itunesu=23"),
    number("rating", "rtng", "content_rating contentrating advisory", "content rating", kByte,
           "none=0 explicit=1 clean=2 explicit=4"),
    other("podcast", "pcst", "", "podcast flag", ZELMP4_FORM_FLAG),
    text("podcast_url", "purl", "podcasturl", "podcast feed URL"),
    text("episode_guid", "egid", "podcast_guid episodeguid", "podcast episode GUID"),
    text("category", "catg", "", "podcast category"),
    text("keywords", "keyw", "keyword", "podcast keywords"),
    text("purchase_date", "purd", "purchasedate", "purchase date"),
    text("tv_show", "tvsh", "show tvshow", "TV show"),
    text("tv_episode_id", "tven", "episode_id tvepisodeid", "TV episode ID"),
    number("tv_season", "tvsn", "season_number season tvseason", "TV season", kLong),
    number("tv_episode", "tves", "episode_sort episode tvepisode", "TV episode number", kLong),
    text("tv_network", "tvnn", "network tvnetwork", "TV network"),
    text("work", "\u00A9wrk", "", "work (classical)"),
    text("movement", "\u00A9mvn", "movement_name movementname", "movement name"),
    number("movement_number", "\u00A9mvi", "movementnumber", "movement number", kShort),
    number("movement_count", "\u00A9mvc", "movementcount movement_total", "movement count", kShort),
    other("show_movement", "shwm", "showmovement", "show work and movement", ZELMP4_FORM_FLAG),
};
// Follows the table, so a new row needs no change here. Callers reach rows by index, so a row put
// in the middle shifts the index of the rows after it.
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

// A caller's struct holds at least the fields of the first header that had it.
constexpr size_t kSmallestKeyInfo = offsetof(zelmp4_key_info, maximum) + sizeof(int64_t);

// Folds A to Z and nothing else, whatever the locale. The bytes of a character such as © pass
// through unchanged.
char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Only name is folded, so names and aliases in the table have to be in lower case; a capital there
// would never match. The word needs no NUL, since its length is given.
bool equalsIgnoringCase(const char* name, const char* word, size_t wordLength) {
    for (size_t i = 0; i < wordLength; ++i) {
        // A name shorter than the word stops here, because its NUL differs from the word's next
        // character, so nothing past its end is read.
        if (foldAscii(name[i]) != word[i])
            return false;
    }
    // Refuses a name that merely begins with the word, such as "titles" against "title".
    return name[wordLength] == '\0';
}

// Whether matches(word, length) holds for a space-separated word of list.
template <typename Matches>
bool anyWord(const char* list, Matches matches) {
    // An empty list gives false without a call to matches. Words are passed as a pointer and a
    // length because they are not NUL-terminated, and the length test skips an empty word before a
    // leading space.
    for (const char* word = list; *word != '\0';) {
        const size_t length = std::strcspn(word, " ");
        if (length > 0 && matches(word, length))
            return true;
        word += length;
        word += std::strspn(word, " ");
    }
    return false;
}

// Four code characters of up to two UTF-8 bytes each.
constexpr size_t kLongestCode = 8;

// Searches key names first, then aliases, then item codes, each over the whole table before the
// next begins. A key's own name thus wins over an alias in an earlier row. Within one pass the
// first row wins: the code ©wrt finds composer, not writer, which stands later. Returns a pointer
// into the table, or null when nothing matches.
const zelmp4_key_info* findKey(const char* name) {
    for (const zelmp4_key_info& key : kKeys) {
        if (equalsIgnoringCase(name, key.name, std::strlen(key.name)))
            return &key;
    }
    for (const zelmp4_key_info& key : kKeys) {
        if (anyWord(key.aliases, [&](const char* alias, size_t length) {
                return equalsIgnoringCase(name, alias, length);
            }))
            return &key;
    }
    // A code names its item exactly, in either of the forms the item calls take.
    zel::api::ItemTarget wanted;
    // A freeform key is well formed but has no row here, so it is answered like an unknown name.
    // Codes keep their case: "TMPO" parses as a code but equals none in the table.
    if (!zel::api::parseItemKey(name, wanted) || wanted.freeform)
        return nullptr;
    for (const zelmp4_key_info& key : kKeys) {
        if (anyWord(key.item_codes, [&](const char* code, size_t length) {
                char spelled[kLongestCode + 1] = {};
                // parseItemKey wants a NUL right after the code. Given the genre list directly, it
                // would see a space and the second code after ©gen and refuse it. The buffer
                // starts zeroed and the copy is capped at eight bytes, so the ninth stays NUL.
                std::memcpy(spelled, code, length < kLongestCode ? length : kLongestCode);
                zel::api::ItemTarget target;
                // Compares parsed codes and not their spelling, so the raw bytes "\xA9nam" find
                // the same row as the UTF-8 "©nam".
                return zel::api::parseItemKey(spelled, target) && target.code == wanted.code;
            }))
            return &key;
    }
    return nullptr;
}

int copyKey(const zelmp4_key_info& key, zelmp4_key_info* info) {
    // The caller sets struct_size before the call to tell how much room it has; a size too small
    // for the fields up to maximum is refused.
    if (info == nullptr || info->struct_size < kSmallestKeyInfo)
        return ZELMP4_MISUSE;
    // Kept aside because the copy below overwrites struct_size, the first thing needed to know the
    // caller's size.
    const size_t size = info->struct_size;
    // Copies the smaller of the two sizes. A caller with a shorter struct gets the leading fields
    // that fit, and in a longer one the bytes past the table's struct keep what they held. The
    // text fields are copied as pointers to string literals, so they stay valid while the library
    // is loaded and must not be freed.
    std::memcpy(static_cast<void*>(info), &key, size < sizeof key ? size : sizeof key);
    // Puts the caller's size back, so the same struct can be passed again for the next key.
    info->struct_size = size;
    return ZELMP4_OK;
}

}  // namespace

extern "C" {

// Gives the number of rows, so valid indexes for zelmp4_key_get run from 0 to one less.
ZELMP4_API int ZELMP4_CCONV zelmp4_key_count(size_t* count) {
    if (count == nullptr)
        return ZELMP4_MISUSE;
    *count = kKeyCount;
    return ZELMP4_OK;
}

ZELMP4_API int ZELMP4_CCONV zelmp4_key_get(size_t index, zelmp4_key_info* info) {
    // Checked here as well as in copyKey, so that a bad struct is reported as misuse even when the
    // index is out of range too.
    if (info == nullptr || info->struct_size < kSmallestKeyInfo)
        return ZELMP4_MISUSE;
    // A caller can also walk the table by counting up from 0 until this status comes back.
    if (index >= kKeyCount)
        return ZELMP4_NOT_FOUND;
    return copyKey(kKeys[index], info);
}

// Takes a key name, an alias or an item code. When nothing matches, info is left untouched.
ZELMP4_API int ZELMP4_CCONV zelmp4_key_find(const char* name, zelmp4_key_info* info) {
    if (name == nullptr || info == nullptr || info->struct_size < kSmallestKeyInfo)
        return ZELMP4_MISUSE;
    // parseItemKey builds strings and so can throw, and an exception must not pass through the C
    // interface.
    try {
        const zelmp4_key_info* key = findKey(name);
        return key ? copyKey(*key, info) : ZELMP4_NOT_FOUND;
    } catch (const std::bad_alloc&) {
        // A freeform name's parts are copied on the way to "not a code".
        return ZELMP4_NO_MEMORY;
    }
}

}  // extern "C"
