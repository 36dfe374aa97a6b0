// The top-level boxes of a file, with every size checked against the file.
#pragma once

#include <cstdint>
#include <vector>

#include "mp4/boxes/file_io.h"
#include "mp4/boxes/four_cc.h"

namespace zel::mp4 {

struct TopLevelBox {
    FourCc type = 0;
    uint64_t offset = 0;  // of the header
    // The whole box as it lies in the file: a size-0 box, or one that runs
    // past the end, is taken to end at the end of the file.
    uint64_t size = 0;
    uint32_t headerSize = 8;  // 8, or 16 for a 64-bit header
    bool sizeToEnd = false;   // the header says 0: "to the end of the file"
    // The header claims more bytes than the file has: any last box in a
    // read-only open, only a `free` or `skip` one in a writable open.
    bool runsPastEnd = false;
};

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
