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

    // Carries out the plan: every `chpl` of moov/udta removed, then for a
    // list a new one where the first stood, or before the first version-less
    // `meta` when one comes earlier. True when `moov` changed.
    static bool apply(Mp4File& file, const NeroChapterPlan& plan);
};

}  // namespace zel::mp4
