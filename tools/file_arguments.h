// The "FILE [--json]" command line shared by the commands that only read.
#pragma once

#include <optional>
#include <string>

#include "commands.h"

namespace zel::tool {

struct FileArguments {
    std::string path;
    bool json = false;
};

// The parsed arguments; absent (after reporting a usage error) when they do
// not fit the form.
std::optional<FileArguments> parseFileArguments(const Arguments& arguments);

}  // namespace zel::tool
