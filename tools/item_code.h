// Items named on a command line by their code rather than by a key: a
// four-character code ("soar", "cprt", "©lyr") or a freeform item
// ("com.apple.iTunes:iTunNORM", also written "----:com.apple.iTunes:iTunNORM").
#pragma once

#include <optional>
#include <string>

namespace zel::tool {

struct ItemName {
    std::string code;  // the four code bytes as the file holds them (© is the byte 0xA9)
    std::string mean;  // a freeform item's `mean` and `name`; both empty otherwise
    std::string name;
    std::string given;  // as the user wrote it

    bool isFreeform() const { return !mean.empty(); }
    // Whether an item of this code and freeform "mean:name" (if any) is one this names.
    bool names(const std::string& itemCode, const std::optional<std::string>& meanAndName) const;
};

// The item text names; absent when it is neither form. Text with a ':' is a
// freeform name, both parts not empty; any other is a code of four
// printable ASCII characters or ©, which may be given in UTF-8.
std::optional<ItemName> parseItemName(const std::string& text);

}  // namespace zel::tool
