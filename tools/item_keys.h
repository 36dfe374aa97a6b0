// The names a command line gives an item: the editor's keys, the keys of
// the items the tool writes itself through the container layer, the
// aliases users of other taggers type, and item codes, all resolved to one
// key; and the nearest name for one that is none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zel::tool {

// How the value of an item the tool writes itself is given and stored.
enum class ValueForm : uint8_t {
    text,        // UTF-8
    textOrFile,  // UTF-8, or @FILE for the contents of a file
    flag,        // yes or no, one byte
    mediaKind,   // a name or a number 0 to 255, one byte
    rating,      // none, clean, explicit or a number 0 to 255, one byte
    number16,    // 0 to 65535, two bytes
    number32,    // 0 to 4294967295, four bytes
};

struct ItemKey {
    const char* key;
    const char* code;  // as the file holds it (© is the byte 0xA9)
    ValueForm form;
    const char* aliases;  // separated by spaces; may be empty
    const char* meaning;  // for zelmp4 keys
};

extern const ItemKey kItemKeys[];
extern const size_t kItemKeyCount;

// An editor key's aliases and item codes, by the key as the editor's table
// spells it.
struct KeyAliases {
    const char* key;
    const char* aliases;  // separated by spaces
    const char* codes;    // separated by spaces
};
extern const KeyAliases kKeyAliases[];
extern const size_t kKeyAliasCount;

// Whether the editor key's item codes include code.
bool keyWritesCode(const KeyAliases& entry, const std::string& code);

// What a name resolves to: a row of the editor's table, or an item key.
struct ResolvedKey {
    std::optional<int32_t> editorRow;
    const ItemKey* item = nullptr;
};

// A key, alias or code (keys and aliases without regard to ASCII case, codes
// exactly, © also in UTF-8); absent for any other name.
std::optional<ResolvedKey> resolveKey(const std::string& name);

// The key or alias spelled nearest to name, as spelled ("tittle": the
// alias title, not the key name), a few edits away with ASCII case
// ignored; empty when none is near.
std::string nearestKey(const std::string& name);

// The names of values of the one-byte enumerations.
const char* mediaKindName(uint8_t value);
const char* ratingName(uint8_t value);
std::optional<uint8_t> findMediaKind(const std::string& name);
std::optional<uint8_t> findRating(const std::string& name);

}  // namespace zel::tool
