// The top-level boxes of a file, with every size checked against the file.
#pragma once

#include <vector>

#include "file_io.h"
#include "mp4_file.h"

namespace zel::mp4 {

// At most this many top-level boxes; a file with more fails to open.
constexpr size_t kMaxTopLevelBoxes = 1000000;

// Reads the headers of the top-level boxes in file order. Read-only scans
// accept a last box that runs past the end of the file (a truncated file);
// writable scans accept that only for a `free` or `skip` box, which is what
// an interrupted append leaves.
bool scanTopLevel(FileIo& io, bool writable, std::vector<TopLevelBox>& boxes);

inline bool isFreeSpaceType(FourCc type) {
    return type == fourCc("free") || type == fourCc("skip");
}

}  // namespace zel::mp4
