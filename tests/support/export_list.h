// The thirteen exports in the order of the public header, each with the bytes
// its arguments take on the stack of 32-bit Windows (4 per pointer or int32,
// 8 per int64), and a record of typed pointers to them. Shared by the hosts
// the tests play: dlopen on Linux and LoadLibraryA under wine.
#pragma once

#include "ZelMp4Metadata.h"

#define ZELMP4_FOR_EACH_EXPORT(X) \
    X(createMp4MetadataEditor, 4) \
    X(addMetadataTagtoMp4, 8)     \
    X(addArtCoverToMp4, 4)        \
    X(addchaptersToMp4, 8)        \
    X(addchaptersToMp4Ex, 12)     \
    X(saveMp4Metadata, 0)         \
    X(closeMp4MetadataEditor, 0)  \
    X(createMp4ChapterGetter, 0)  \
    X(parseChapter, 4)            \
    X(mp4ChapterCount, 0)         \
    X(chapterDurationAtIndex, 4)  \
    X(chapterTitleAtIndex, 4)     \
    X(closeMp4ChapterGetter, 0)

namespace zel {

// The exports, typed by the public header's declarations, so that each call
// uses the header's calling convention.
struct ExportSlots {
#define ZELMP4_EXPORT_SLOT(name, bytes) decltype(&::name) name = nullptr;
    ZELMP4_FOR_EACH_EXPORT(ZELMP4_EXPORT_SLOT)
#undef ZELMP4_EXPORT_SLOT

    bool complete() const {
#define ZELMP4_EXPORT_PRESENT(name, bytes) &&name != nullptr
        return true ZELMP4_FOR_EACH_EXPORT(ZELMP4_EXPORT_PRESENT);
#undef ZELMP4_EXPORT_PRESENT
    }
};

}  // namespace zel
