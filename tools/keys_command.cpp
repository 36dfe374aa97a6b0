#include <cstring>
#include <iomanip>
#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "editor/tag_keys.h"
#include "value_rules.h"

namespace zel::tool {

int runKeys(const Arguments& arguments) {
    const std::optional<std::vector<Token>> tokens = scanArguments(arguments, {});
    if (!tokens) {
        return kExitUsage;
    }
    if (!tokens->empty()) {
        return usageError("keys takes no arguments");
    }
    // The key "track" is accepted by the editor but writes nothing: not listed.
    size_t width = 0;
    for (const TagKey& row : TagKeyTable) {
        width = std::max(width, std::strlen(row.key));
    }
    for (size_t row = 0; row < kTagKeyCount; ++row) {
        if (const char* form = valueForm(static_cast<int32_t>(row))) {
            std::cout << std::left << std::setw(static_cast<int>(width + 2)) << TagKeyTable[row].key << form
                      << '\n';
        }
    }
    return kExitOk;
}

}  // namespace zel::tool
