// The chapters of each form, with starts summed from the durations.
#include <cstring>
#include <memory>

#include "mp4/container_status.h"
#include "zelmp4/snapshot_read.h"

namespace zel::api {
namespace {

size_t slotOf(int kind) {
    return kind == ZELMP4_CHAPTERS_QT ? 1 : kind == ZELMP4_CHAPTERS_NERO ? 2 : 0;
}

}  // namespace

int readChapters(zelmp4_file& file, int kind, const ChapterSnapshot*& chapters) {
    std::optional<ChapterSnapshot>& slot = file.snapshot.chapters[slotOf(kind)];
    if (!slot) {
        MP4Chapter_t* list = nullptr;
        uint32_t count = 0;
        const MP4ChapterType found = MP4GetChapters(file.container, &list, &count, MP4ChapterType(kind));
        const std::unique_ptr<MP4Chapter_t, decltype(&MP4Free)> owner(list, MP4Free);
        // No chapters, or none read (a save moved what the open parsed, or
        // held the file past the wait): the read status tells them apart.
        if (found == MP4ChapterTypeNone && ZelMp4LastReadStatus() != ZelMp4StatusOk)
            return zel::api::statusFromContainer(ZelMp4LastReadStatus());
        ChapterSnapshot read;
        read.found = found == MP4ChapterTypeQt     ? ZELMP4_CHAPTERS_QT
                     : found == MP4ChapterTypeNero ? ZELMP4_CHAPTERS_NERO
                                                   : 0;
        uint64_t start = 0;
        for (uint32_t i = 0; list != nullptr && i < count; ++i) {
            const MP4Chapter_t& chapter = list[i];
            const void* nul = std::memchr(chapter.title, '\0', sizeof chapter.title);
            const size_t length =
                nul ? size_t(static_cast<const char*>(nul) - chapter.title) : sizeof chapter.title - 1;
            read.chapters.push_back({std::string(chapter.title, length), start, chapter.duration});
            start += chapter.duration;
        }
        slot = std::move(read);
    }
    chapters = &*slot;
    return ZELMP4_OK;
}

}  // namespace zel::api
