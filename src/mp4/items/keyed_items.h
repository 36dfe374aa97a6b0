// QuickTime keyed metadata: a `meta` whose `hdlr` says `mdta` holds a `keys`
// list of names (`com.apple.quicktime.title`, or ffmpeg's plain `title`)
// and an `ilst` whose items are named by their 1-based key number. Phones,
// cameras and ffmpeg keep the title, artist, album, comment or date there
// beside the iTunes items, and ffprobe and exiftool show them from there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/items/item_table.h"

namespace zel::mp4 {

// One text value to write into the keyed lists.
struct KeyedText {
    TagField field;
    std::string text;  // UTF-8
};

struct KeyedChange {
    bool changed = false;
    int64_t growth = 0;  // bytes `moov` grows by; negative when it shrinks
};

// Gives every keyed item of `moov` (moov/meta, moov/udta/meta) whose key
// stands for one of the fields the new text as UTF-8 (`data` type 1, its
// locale kept), when it holds text; every other key stays as it is. With
// apply false, only says what that would change.
KeyedChange setKeyedTexts(Box& moov, const std::vector<KeyedText>& texts, bool apply);

}  // namespace zel::mp4
