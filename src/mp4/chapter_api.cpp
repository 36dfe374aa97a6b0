// MP4GetChapters and MP4SetChapters: the chapter calls of the API,
// converting between MP4Chapter_t records and the layer's chapter lists.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "mp4/chapters/chapter_editing.h"
#include "mp4/chapters/chapter_text.h"
#include "mp4/container.h"
#include "mp4/last_status.h"
#include "mp4/mp4_file.h"
#include "mp4/presented_length.h"
#include "mp4/save/file_unchanged.h"

using zel::mp4::ChapterList;
using zel::mp4::ChapterMark;

namespace {

// The title up to its NUL, cut to kMaxChapterTitleBytes. A field without
// one is taken whole, so that the cut sees whether its last character is
// complete.
std::string titleOf(const MP4Chapter_t& chapter) {
    const char* title = chapter.title;
    size_t length = 0;
    while (length < sizeof chapter.title && title[length] != '\0') ++length;
    return zel::mp4::cutAtUtf8Boundary(std::string(title, length), zel::mp4::kMaxChapterTitleBytes);
}

}  // namespace

extern "C" {

MP4ChapterType MP4GetChapters(MP4FileHandle hFile, MP4Chapter_t** chapterList, uint32_t* chapterCount,
                              MP4ChapterType fromChapterType) {
    if (chapterList)
        *chapterList = nullptr;
    if (chapterCount)
        *chapterCount = 0;
    zel::mp4::Mp4File* file = zel::mp4::fileFromHandle(hFile);
    if (!file || !chapterList || !chapterCount)
        return MP4ChapterTypeNone;
    try {
        // A failure to read is told apart from a file without chapters.
        ZelMp4Status cause = ZelMp4StatusOk;
        zel::mp4::recordReadStatus(cause);
        zel::mp4::FileLock lock;
        if (!zel::mp4::holdForReading(*file, lock, cause)) {
            zel::mp4::recordReadStatus(cause);
            return MP4ChapterTypeNone;
        }
        ChapterList chapters;
        MP4ChapterType kind = zel::mp4::getChapters(*file, fromChapterType, chapters);
        zel::mp4::recordReadStatus(file->failedRead);
        if (file->failedRead != ZelMp4StatusOk || chapters.empty() || chapters.size() > UINT32_MAX)
            return MP4ChapterTypeNone;
        // One block, released with MP4Free (free).
        auto* records = static_cast<MP4Chapter_t*>(std::malloc(chapters.size() * sizeof(MP4Chapter_t)));
        if (!records)
            return MP4ChapterTypeNone;
        for (size_t i = 0; i < chapters.size(); ++i) {
            const std::string& title = chapters[i].title;
            size_t length = std::min(title.size(), size_t(zel::mp4::kMaxChapterTitleBytes));
            records[i].duration = chapters[i].durationMs;
            std::memcpy(records[i].title, title.data(), length);
            std::memset(records[i].title + length, 0, sizeof records[i].title - length);
        }
        *chapterList = records;
        *chapterCount = uint32_t(chapters.size());
        return kind;
    } catch (...) {
        return MP4ChapterTypeNone;
    }
}

MP4ChapterType MP4SetChapters(MP4FileHandle hFile, MP4Chapter_t* chapterList, uint32_t chapterCount,
                              MP4ChapterType toChapterType) {
    zel::mp4::Mp4File* file = zel::mp4::fileFromHandle(hFile);
    if (!file || !file->writable || (chapterCount != 0 && !chapterList))
        return MP4ChapterTypeNone;
    try {
        ChapterList chapters;
        chapters.reserve(chapterCount);
        for (uint32_t i = 0; i < chapterCount; ++i)
            chapters.push_back(ChapterMark{titleOf(chapterList[i]), chapterList[i].duration});
        return zel::mp4::setChapters(*file, toChapterType, std::move(chapters));
    } catch (...) {
        return MP4ChapterTypeNone;
    }
}

uint64_t ZelMp4TrackPresentedMs(MP4FileHandle hFile, MP4TrackId trackId) {
    zel::mp4::Mp4File* file = zel::mp4::fileFromHandle(hFile);
    if (!file)
        return 0;
    // A fragmented file's tracks end in its fragments.
    const zel::mp4::TrackInfo* track = file->movie.track(trackId);
    return track && !file->fragmented ? track->presentedMs : 0;
}

}  // extern "C"
