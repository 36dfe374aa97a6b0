// Files the tool writes out (extracted covers, exported chapter lists): a
// name already there (a file, a folder, a symbolic link, even to nothing) is
// kept unless the user said --force; with it, a file or link is replaced,
// and a link is never followed.
#pragma once

#include <optional>
#include <string>

namespace zel::tool {

// Writes bytes as the file at path; absent on success, otherwise why not
// ("it exists (give --force to overwrite it)", the system's reason).
std::optional<std::string> writeOutputFile(const std::string& path, const std::string& bytes, bool force);

}  // namespace zel::tool
