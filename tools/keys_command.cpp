#include <cstring>
#include <iomanip>
#include <iostream>

#include "commands.h"
#include "editor/tag_keys.h"

namespace zel::tool {

int runKeys(const Arguments& arguments) {
    if (!arguments.empty()) {
        return usageError("keys takes no arguments");
    }
    size_t width = 0;
    for (const TagKey& row : TagKeyTable) {
        width = std::max(width, std::strlen(row.key));
    }
    for (const TagKey& row : TagKeyTable) {
        std::cout << std::left << std::setw(static_cast<int>(width + 2)) << row.key << row.usage << '\n';
    }
    return kExitOk;
}

}  // namespace zel::tool
