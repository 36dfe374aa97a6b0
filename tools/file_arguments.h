// The "FILE... [OPTION]..." command lines of the commands other than tag.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"

namespace zel::tool {

struct FileArguments {
    std::vector<std::string> paths;
    std::map<std::string, std::string> options;  // by name; the value, or empty

    bool has(const std::string& option) const { return options.count(option) != 0; }
};

// The parsed arguments; absent (after reporting a usage error) when they do
// not fit: no FILE, more than one where one is taken, an unknown option.
std::optional<FileArguments> parseFileArguments(const Arguments& arguments,
                                                const std::vector<OptionSpec>& options, bool manyFiles);

}  // namespace zel::tool
