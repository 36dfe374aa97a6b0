// Why a file cannot be read as MP4, for the commands that only read.
#pragma once

#include <string>

namespace zel::tool {

// "no such file", "permission denied", "is a directory", or the container
// layer's cause ("not an MP4 file", "truncated: ...", "no movie box: ...");
// for a file the layer did not open.
std::string describeUnreadable(const std::string& path);

// Reports "cannot read PATH: CAUSE" and returns kExitFailure.
int unreadableFailure(const std::string& path);

}  // namespace zel::tool
