// -n (--dry-run): what an edit would change in each file, and where its save
// would put the new metadata, with nothing written.
#pragma once

#include "tag_request.h"

namespace zel::tool {

// One line per file: "FILE: would ACTION; ...; saved in place" (or at the
// end, by a rewrite), or "FILE: unchanged". The exit status: 1 when a file
// could not be opened or would not take the edit.
int describeDryRun(const TagRequest& request);

}  // namespace zel::tool
