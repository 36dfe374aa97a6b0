// Item keys as callers write them: a four-character code in UTF-8 ("©nam"),
// or a freeform item as "----:MEAN:NAME"; and UTF-8 checks of text.
#pragma once

#include <cstddef>
#include <string>

#include "mp4/boxes/four_cc.h"

namespace zel::api {

// The item a key names.
struct ItemTarget {
    zel::mp4::FourCc code = 0;
    bool freeform = false;  // code "----", known by mean and name
    std::string mean;
    std::string name;
};

// False for a key that names no item: null, not four code characters, a
// character past U+00FF, or a freeform key without a meaning and a name.
bool parseItemKey(const char* key, ItemTarget& target);

// The key of an item, as parseItemKey reads it back.
std::string itemKeyText(zel::mp4::FourCc code, const std::string* mean, const std::string* name);

// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool isUtf8(const char* text, size_t length);

}  // namespace zel::api
