// Layout facts from the container layer's top-level scan.
#include "mp4/mp4_file.h"
#include "zelmp4/snapshot_read.h"

namespace zel::api {

// Works out where the `moov` lies and how much free space touches it from the list of top-level
// boxes already in memory. `opened.moovIndex` must be a valid index into that list, since it is
// used unchecked.
zelmp4_layout readLayout(zelmp4_file& file) {
    using zel::mp4::fourCc;
    const zel::mp4::Mp4File& opened = *zel::mp4::fileFromHandle(file.container);
    const std::vector<zel::mp4::TopLevelBox>& boxes = opened.topLevel;
    const zel::mp4::TopLevelBox& moov = boxes[opened.moovIndex];
    zelmp4_layout layout{};
    layout.size = sizeof layout;
    layout.fragmented = opened.fragmented;
    layout.file_size = opened.fileSize;
    layout.moov_offset = moov.offset;
    layout.moov_size = moov.size;
    // Before all media: no `mdat` with samples and no fragment ahead of it.
    layout.moov_first = 1;
    for (size_t i = 0; i < opened.moovIndex; ++i) {
        // A box no larger than its header holds no samples: with a `headerSize` of 8, `size` 8
        // keeps the flag and `size` 9 clears it.
        const bool emptyMdat = boxes[i].type == fourCc("mdat") && boxes[i].size <= boxes[i].headerSize;
        if ((boxes[i].type == fourCc("mdat") && !emptyMdat) || boxes[i].type == fourCc("moof"))
            layout.moov_first = 0;
    }
    // `i` stays one past the box examined, so the unsigned index ends at 0 without wrapping.
    for (size_t i = opened.moovIndex; i > 0 && zel::mp4::isFreeSpaceType(boxes[i - 1].type); --i)
        layout.room += boxes[i - 1].size;
    for (size_t i = opened.moovIndex + 1; i < boxes.size() && zel::mp4::isFreeSpaceType(boxes[i].type); ++i)
        layout.room += boxes[i].size;
    return layout;
}

}  // namespace zel::api
