// zelmp4 tag --from-list: one tag request for each file the list names.
#pragma once

#include <optional>
#include <vector>

#include "tag_request.h"

namespace zel::tool {

// The request of each listed file, in list order: the edits of the command
// line (for every file), then the file's own values from the list, so that
// for a key both give the list's value wins (removals come first, as
// always). Absent after a usage error: a list that cannot be read or is
// not a list, a value or KEY the command line would refuse, a file listed
// twice.
std::optional<std::vector<TagRequest>> makeListRequests(const TagRequest& commandLine);

}  // namespace zel::tool
