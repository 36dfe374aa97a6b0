#include "file_arguments.h"

namespace zel::tool {

std::optional<FileArguments> parseFileArguments(const Arguments& arguments) {
    FileArguments parsed;
    bool havePath = false;
    for (const std::string& argument : arguments) {
        if (argument == "--json") {
            parsed.json = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            usageError("unknown option '" + argument + "'");
            return std::nullopt;
        } else if (havePath) {
            usageError("one FILE only");
            return std::nullopt;
        } else {
            parsed.path = argument;
            havePath = true;
        }
    }
    if (!havePath || parsed.path.empty()) {
        usageError("no FILE given");
        return std::nullopt;
    }
    return parsed;
}

}  // namespace zel::tool
