// A file named twice on a command line (the same path again, another
// spelling of it, a link to it) is edited once: a second edit would add
// its covers or freeform values a second time.
#pragma once

#include <string>
#include <vector>

namespace zel::tool {

// paths without those that name a file an earlier one names, each left out
// with a line "PATH: the same file as FIRST, edited once" (none with -q).
// A path that names no file stays, for the edit to report, unless the same
// text came before.
std::vector<std::string> eachFileOnce(const std::vector<std::string>& paths);

}  // namespace zel::tool
