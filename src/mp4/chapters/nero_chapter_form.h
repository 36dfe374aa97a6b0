// The Nero chapter form: one `chpl` box in moov/udta.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mp4/chapters/chapter_decision.h"
#include "mp4/chapters/chapter_list.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

// The file is passed to each call: the form holds nothing of its own.
struct NeroChapterForm {
    // The chapters of moov/udta/chpl, the last lasting until the movie ends;
    // false when there is none, or none that reads.
    static bool read(Mp4File& file, ChapterList& chapters);

    // Removes every `chpl` of moov/udta. Returns where the first stood among
    // udta's children, for write(); SIZE_MAX without a udta.
    static size_t remove(Mp4File& file);

    // Adds a `chpl` with this body at position (from remove()), or before
    // the first version-less `meta` when one comes earlier.
    static void write(Mp4File& file, std::vector<uint8_t> body, size_t position);

    // Carries out the plan: remove, then write. True when `moov` changed.
    static bool apply(Mp4File& file, const NeroChapterPlan& plan);
};

}  // namespace zel::mp4
