// The names a command line gives an item, from the library's key table: its
// keys, the aliases users of other taggers type, and item codes, all
// resolved to one key; and the nearest name for one that is none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zelmp4/zelmp4.h>

namespace zel::tool {

// Every key of the table, in its order.
const std::vector<zelmp4_key_info>& allKeys();

// A key, alias or code (keys and aliases without regard to ASCII case, codes
// exactly, © in UTF-8); absent for any other name.
std::optional<zelmp4_key_info> resolveKey(const std::string& name);

// A key of the exports' editor spelled as name is (ASCII case ignored).
std::optional<zelmp4_key_info> findExportsKey(const std::string& name);

// The key's item code as the file holds it (© is the byte 0xA9).
std::string codeBytesOf(const char* itemKey);

// Whether the key stands for the item code (the file's bytes).
bool keyWritesCode(const zelmp4_key_info& key, const std::string& code);

// The key or alias spelled nearest to name, as spelled ("tittle": the
// alias title, not the key name), a few edits away with ASCII case
// ignored; empty when none is near.
std::string nearestKey(const std::string& name);

// Whether a text key's value may also be @FILE, for the text of a file
// (lyrics are long and many lines).
bool textTakesFile(const zelmp4_key_info& key);

// The names the key gives its numbers: the name of value (null for none),
// and the number of a name (ASCII case ignored).
const char* valueName(const zelmp4_key_info& key, int64_t value);
std::optional<int64_t> namedValue(const zelmp4_key_info& key, const std::string& name);

// The words of one of the key table's space-separated lists (aliases,
// item codes, value names).
std::vector<std::string> words(const char* list);

// The names of values of the one-byte enumerations.
const char* mediaKindName(uint8_t value);
const char* ratingName(uint8_t value);

}  // namespace zel::tool
