/*
 * Looks up item keys, codes and named values in the library's key table. allKeys copies the table
 * once, and the lookups by name and spelling walk that copy, while resolveKey asks the library
 * directly. The names of a key's numbers are parsed from its word list on first use and cached,
 * and valueName and namedValue search that one cache in opposite directions. Codes are written in
 * UTF-8 in the table, so they pass through codeBytesOf before being compared with a file's bytes.
 */
#include "item_keys.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>

#include "ascii_case.h"
#include "utf8_text.h"

namespace zel::tool {
namespace {

// The starting point for a key the library is to fill in: all fields zero except struct_size,
// which must be set before the call.
zelmp4_key_info emptyKey() {
    zelmp4_key_info key{};
    key.struct_size = sizeof key;
    return key;
}

// Levenshtein distance over ASCII-folded bytes, with a swap of two
// neighbours counted as one edit.
size_t editDistance(const std::string& a, const std::string& b) {
    const size_t n = a.size();
    const size_t m = b.size();
    // d[i][j] is the distance between the first i bytes of a and the first j bytes of b, so the
    // first row and column are plain lengths.
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) {
        d[i][0] = i;
    }
    for (size_t j = 0; j <= m; ++j) {
        d[0][j] = j;
    }
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = foldAscii(a[i - 1]) == foldAscii(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // For "artsit" against "artist", the swapped pair ends at i = j = 5 and costs d[3][3]
            // + 1 = 1, where two replacements would cost 2.
            if (i > 1 && j > 1 && foldAscii(a[i - 1]) == foldAscii(b[j - 2]) &&
                foldAscii(a[i - 2]) == foldAscii(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

// The pointer stays valid for the whole run, since it points into the static table of allKeys.
const zelmp4_key_info* keyNamed(const char* name) {
    for (const zelmp4_key_info& key : allKeys()) {
        if (std::string(key.name) == name) {
            return &key;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> words(const char* list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

// Built on the first call, which C++ guarantees happens once even with several threads. An entry
// the library does not return with ZELMP4_OK is left out.
const std::vector<zelmp4_key_info>& allKeys() {
    static const std::vector<zelmp4_key_info> keys = [] {
        std::vector<zelmp4_key_info> table;
        size_t count = 0;
        zelmp4_key_count(&count);
        for (size_t i = 0; i < count; ++i) {
            zelmp4_key_info key = emptyKey();
            if (zelmp4_key_get(i, &key) == ZELMP4_OK) {
                table.push_back(key);
            }
        }
        return table;
    }();
    return keys;
}

// c_str() hands the library a string that ends at the first NUL, so a name with a NUL inside would
// be looked up by its front part alone. It is refused instead.
std::optional<zelmp4_key_info> resolveKey(const std::string& name) {
    // A code is named in UTF-8 on a command line; a stray Latin-1 byte is no name.
    if (name.find('\0') != std::string::npos || toValidUtf8(name) != name) {
        return std::nullopt;
    }
    zelmp4_key_info key = emptyKey();
    if (zelmp4_key_find(name.c_str(), &key) != ZELMP4_OK) {
        return std::nullopt;
    }
    return key;
}

std::optional<zelmp4_key_info> findExportsKey(const std::string& name) {
    for (const zelmp4_key_info& key : allKeys()) {
        if (key.exports_key && equalsIgnoringAsciiCase(name, key.name)) {
            return key;
        }
    }
    return std::nullopt;
}

std::string codeBytesOf(const char* itemKey) {
    // Code characters are U+0000 to U+00FF: one byte each in the file.
    std::string bytes;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(itemKey); *c != 0; ++c) {
        // © arrives as C2 A9: the low two bits of C2 give 0x80, the low six of A9 give 0x29,
        // together 0xA9. Testing c[1] keeps a lead byte at the end from carrying the loop past the
        // terminator.
        if ((*c == 0xC2 || *c == 0xC3) && c[1] != 0) {
            bytes += static_cast<char>(((*c & 0x03) << 6) | (c[1] & 0x3F));
            ++c;
        } else {
            bytes += static_cast<char>(*c);
        }
    }
    return bytes;
}

bool keyWritesCode(const zelmp4_key_info& key, const std::string& code) {
    const std::vector<std::string> codes = words(key.item_codes);
    return std::any_of(codes.begin(), codes.end(),
                       [&](const std::string& each) { return codeBytesOf(each.c_str()) == code; });
}

std::string nearestKey(const std::string& name) {
    std::string best;
    size_t bestDistance = SIZE_MAX;
    auto consider = [&](const std::string& spelled) {
        const size_t distance = editDistance(name, spelled);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = spelled;
        }
    };
    // In table order: on a tie the earlier key wins.
    for (const zelmp4_key_info& key : allKeys()) {
        consider(key.name);
        for (const std::string& alias : words(key.aliases)) {
            consider(alias);
        }
    }
    // A third of the name, at least one edit and at most three: "artsit" is
    // artist, "xyz" is nothing.
    const size_t allowed = std::min<size_t>(3, std::max<size_t>(1, name.size() / 3));
    // "tittle" has six letters, so two edits are allowed, and "title" is one away. Names under six
    // letters get one edit, those of nine or more get three.
    return bestDistance <= allowed ? best : std::string();
}

namespace {

struct NamedNumber {
    std::string name;
    int64_t value;
};

// The key's NAME=NUMBER words, read once per key: the names handed out
// stay valid for the whole run.
const std::vector<NamedNumber>& namedNumbers(const zelmp4_key_info& key) {
    // The lock covers the lookup and the filling of a new entry. The reference is used after it is
    // released, which works because a std::map does not move its entries when others are added,
    // and an entry isn't changed once filled.
    static std::mutex guard;
    static std::map<std::string, std::vector<NamedNumber>> byKey;
    const std::lock_guard<std::mutex> lock(guard);
    auto [entry, added] = byKey.try_emplace(key.name);
    if (added) {
        for (const std::string& word : words(key.value_names)) {
            const size_t equals = word.find('=');
            if (equals != std::string::npos) {
                // Splits at the first '='; stoll throws if no number follows it. A word without
                // '=' is skipped.
                entry->second.push_back({word.substr(0, equals), std::stoll(word.substr(equals + 1))});
            }
        }
    }
    return entry->second;
}

}  // namespace

// The pointer belongs to the cache in namedNumbers, so the caller must not free it. If a number
// has several names, the first listed is returned.
const char* valueName(const zelmp4_key_info& key, int64_t value) {
    for (const NamedNumber& named : namedNumbers(key)) {
        if (named.value == value) {
            return named.name.c_str();
        }
    }
    return nullptr;
}

std::optional<int64_t> namedValue(const zelmp4_key_info& key, const std::string& name) {
    for (const NamedNumber& named : namedNumbers(key)) {
        if (equalsIgnoringAsciiCase(name, named.name.c_str())) {
            return named.value;
        }
    }
    return std::nullopt;
}

bool textTakesFile(const zelmp4_key_info& key) {
    return key.form == ZELMP4_FORM_TEXT && std::string(key.name) == "lyrics";
}

// Null both when the table has no such key and when the key has no name for the value.
const char* mediaKindName(uint8_t value) {
    const zelmp4_key_info* key = keyNamed("media_kind");
    return key ? valueName(*key, value) : nullptr;
}

const char* ratingName(uint8_t value) {
    const zelmp4_key_info* key = keyNamed("rating");
    return key ? valueName(*key, value) : nullptr;
}

}  // namespace zel::tool
