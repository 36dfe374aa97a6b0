// After a tag command: does the file show what its edits must have left?
#pragma once

#include <optional>
#include <string>

#include "tag_request.h"

namespace zel::tool {

// The exports report no failed write (a full disk, a size limit): the file
// then keeps its old items. So the file is read back and compared with what
// the request determines exactly: text items, compilation and gapless, the
// tempo, the genre, the last cover as the last artwork, and the chapter
// starts. Answers what is missing, or nothing when all of it is there.
std::optional<std::string> findUnwrittenEdit(const TagRequest& request);

}  // namespace zel::tool
