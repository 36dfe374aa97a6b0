// The tag step of save: every queued entry, in queue order, changes one tag
// set fetched from the file, which is stored once at the end.
#include <cstring>
#include <string>

#include "editor/decimal_scan.h"
#include "editor/nelmp4metadata.h"
#include "editor/tag_keys.h"

namespace zel {

namespace {

constexpr uint32_t code(const char (&text)[5]) {
    return (uint32_t{static_cast<uint8_t>(text[0])} << 24) | (uint32_t{static_cast<uint8_t>(text[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(text[2])} << 8) | uint32_t{static_cast<uint8_t>(text[3])};
}

// The text items' codes begin with the byte 0xA9.
constexpr uint32_t textCode(const char (&rest)[4]) {
    return (uint32_t{0xA9} << 24) | (uint32_t{static_cast<uint8_t>(rest[0])} << 16) |
           (uint32_t{static_cast<uint8_t>(rest[1])} << 8) | uint32_t{static_cast<uint8_t>(rest[2])};
}

using TextSetter = bool (*)(const MP4Tags*, const char*);

TextSetter textSetterFor(uint32_t itemCode) {
    switch (itemCode) {
        case code("aART"):
            return MP4TagsSetAlbumArtist;
        case textCode("alb"):
            return MP4TagsSetAlbum;
        case textCode("ART"):
            return MP4TagsSetArtist;
        case textCode("cmt"):
            return MP4TagsSetComments;
        case textCode("com"):
        case textCode("wrt"):
            return MP4TagsSetComposer;
        case textCode("day"):
            return MP4TagsSetReleaseDate;
        case textCode("too"):
            return MP4TagsSetEncodingTool;
        case textCode("nam"):
            return MP4TagsSetName;
        case textCode("grp"):
            return MP4TagsSetGrouping;
        case textCode("enc"):
            return MP4TagsSetEncodedBy;
        default:
            return nullptr;
    }
}

// "%u/%u" sets both numbers, "%u" only the index; anything else leaves the pair.
bool parseNumberPair(const char* text, uint16_t& index, uint16_t& total) {
    const char* cursor = text;
    uint32_t first = 0;
    if (!scanUnsigned(cursor, first)) {
        return false;
    }
    index = static_cast<uint16_t>(first);
    uint32_t second = 0;
    if (*cursor == '/') {
        ++cursor;
        if (scanUnsigned(cursor, second)) {
            total = static_cast<uint16_t>(second);
        }
    }
    return true;
}

void applyNumberPair(const MP4Tags* tags, uint32_t itemCode, const char* text) {
    const bool isTrack = itemCode == code("trkn");
    uint16_t index = 0;
    uint16_t total = 0;
    if (isTrack && tags->track != nullptr) {
        index = tags->track->index;
        total = tags->track->total;
    } else if (!isTrack && tags->disk != nullptr) {
        index = tags->disk->index;
        total = tags->disk->total;
    }
    if (!parseNumberPair(text, index, total)) {
        return;
    }
    if (isTrack) {
        const MP4TagTrack track = {index, total};
        MP4TagsSetTrack(tags, &track);
    } else {
        const MP4TagDisk disk = {index, total};
        MP4TagsSetDisk(tags, &disk);
    }
}

void applyGenre(const MP4Tags* tags, const std::string& text) {
    const uint16_t genreNumber = findGenreNumber(text.data(), text.size());
    if (genreNumber != 0) {
        // gnre holds the ID3v1 number plus one; the free-text genre stays as it is.
        MP4TagsSetGenreType(tags, &genreNumber);
    } else {
        MP4TagsSetGenre(tags, text.c_str());
    }
}

bool equalsIgnoringAsciiCase(const std::string& text, const char* word) {
    const size_t length = std::strlen(word);
    if (text.size() != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (foldAscii(text[i]) != foldAscii(word[i])) {
            return false;
        }
    }
    return true;
}

// "yes" sets 1, "no" sets 0; any other value changes nothing.
void applyFlag(const MP4Tags* tags, uint32_t itemCode, const std::string& text) {
    uint8_t flag = 0;
    if (equalsIgnoringAsciiCase(text, "yes")) {
        flag = 1;
    } else if (!equalsIgnoringAsciiCase(text, "no")) {
        return;
    }
    if (itemCode == code("cpil")) {
        MP4TagsSetCompilation(tags, &flag);
    } else {
        MP4TagsSetGapless(tags, &flag);
    }
}

void applyCover(const MP4Tags* tags, const TagEntry& entry) {
    // The new image takes the place of the first one, which players show;
    // later images stay where they are.
    MP4TagArtwork artwork;
    artwork.data = entry.value.get();
    artwork.size = entry.valueSize;
    artwork.type = MP4_ART_UNDEFINED;
    if (tags->artworkCount != 0) {
        MP4TagsSetArtwork(tags, 0, &artwork);
    } else {
        MP4TagsAddArtwork(tags, &artwork);
    }
}

void applyEntry(const MP4Tags* tags, const TagEntry& entry) {
    const int32_t row = findTagKey(entry.name);
    // An entry without value bytes (only a cover of an empty image file, or a
    // direct caller of addTag) changes nothing under any rule.
    if (row < 0 || entry.value == nullptr) {
        return;
    }
    const uint32_t itemCode = TagKeyTable[row].code;
    if (itemCode == code("covr")) {
        applyCover(tags, entry);
        return;
    }
    // Text values end at their NUL, and never run past the bytes queued.
    const char* bytes = reinterpret_cast<const char*>(entry.value.get());
    const std::string text(bytes, strnlen(bytes, entry.valueSize));
    if (TextSetter setter = textSetterFor(itemCode)) {
        setter(tags, text.c_str());
        return;
    }
    switch (itemCode) {
        case code("trkn"):
        case code("disk"):
            applyNumberPair(tags, itemCode, text.c_str());
            break;
        case code("tmpo"): {
            const uint16_t tempo = static_cast<uint16_t>(leadingInteger(text.c_str()));
            MP4TagsSetTempo(tags, &tempo);
            break;
        }
        case code("gnre"):
            applyGenre(tags, text);
            break;
        case code("cpil"):
        case code("pgap"):
            applyFlag(tags, itemCode, text);
            break;
        default:
            // "©trk" has no item of its own in the tag set.
            break;
    }
}

}  // namespace

int32_t nelmp4metadata::applyTags() {
    // The set is freed on every way out, also when copying a value throws.
    struct TagSet {
        const MP4Tags* tags = MP4TagsAlloc();
        ~TagSet() {
            if (tags != nullptr) {
                MP4TagsFree(tags);
            }
        }
    } set;
    if (set.tags == nullptr) {
        return 0;
    }
    MP4TagsFetch(set.tags, fileHandle);
    for (const auto& entry : tagList) {
        applyEntry(set.tags, *entry);
    }
    MP4TagsStore(set.tags, fileHandle);
    return 0;
}

}  // namespace zel
