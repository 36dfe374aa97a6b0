// Chapter tests work on a file's parsed moov directly as well as through
// MP4Read: a model built here skips the open's table checks, so the chapter
// code's own checks meet tables that lie.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mp4/boxes/box.h"
#include "mp4/chapters/chapter_list.h"
#include "mp4/container.h"
#include "mp4/mp4_file.h"
#include "support/mp4_builder.h"

namespace zel::test {

// The file at `path` (written from `bytes`) as an Mp4File whose moov is the
// file's first moov; reads go to the file on disk.
inline std::unique_ptr<mp4::Mp4File> modelOfFile(const std::string& path, const Bytes& bytes) {
    writeFile(path, bytes);
    Bytes moov = liveMoovBytes(path);
    if (moov.size() < 8)
        return nullptr;
    size_t header = readBe32(moov.data()) == 1 ? 16 : 8;
    auto file = std::make_unique<mp4::Mp4File>();
    if (!mp4::parseMoov(moov.data() + header, moov.size() - header, header == 16, file->moov))
        return nullptr;
    file->movie = mp4::readMovie(file->moov);
    file->path = path;
    file->io = mp4::openStdioFile(path, false);
    file->fileSize = bytes.size();
    file->writable = true;
    return file;
}

struct Chapter {
    std::string title;
    uint64_t durationMs;
    bool operator==(const Chapter& other) const {
        return title == other.title && durationMs == other.durationMs;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Chapter& chapter) {
    return out << "{\"" << chapter.title << "\", " << chapter.durationMs << "}";
}

struct ReadResult {
    MP4ChapterType kind = MP4ChapterTypeNone;
    std::vector<Chapter> chapters;
};

// MP4GetChapters, with the returned block copied and released.
inline ReadResult readChapters(MP4FileHandle handle, MP4ChapterType kind = MP4ChapterTypeAny) {
    ReadResult result;
    MP4Chapter_t* list = reinterpret_cast<MP4Chapter_t*>(1);
    uint32_t count = 7;
    result.kind = MP4GetChapters(handle, &list, &count, kind);
    EXPECT_EQ(list == nullptr, count == 0);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(list[i].title[sizeof list[i].title - 1], '\0');
        result.chapters.push_back({list[i].title, list[i].duration});
    }
    MP4Free(list);
    return result;
}

// MP4SetChapters; a title of 1024 bytes or more fills the field without a NUL.
inline MP4ChapterType writeChapters(MP4FileHandle handle, const std::vector<Chapter>& chapters,
                                    MP4ChapterType kind = MP4ChapterTypeAny) {
    std::vector<MP4Chapter_t> records(chapters.size());
    for (size_t i = 0; i < chapters.size(); ++i) {
        std::memset(records[i].title, 0, sizeof records[i].title);
        std::memcpy(records[i].title, chapters[i].title.data(),
                    std::min(chapters[i].title.size(), sizeof records[i].title));
        records[i].duration = chapters[i].durationMs;
    }
    return MP4SetChapters(handle, records.data(), uint32_t(records.size()), kind);
}

// The track ID in a `trak`'s `tkhd` (after 32-bit times in version 0,
// 64-bit ones in version 1); 0 when there is none.
inline uint32_t tkhdTrackId(const mp4::Box& trak) {
    const mp4::Box* tkhd = trak.type == mp4::fourCc("trak") ? trak.child(mp4::fourCc("tkhd")) : nullptr;
    if (!tkhd || tkhd->payload.empty())
        return 0;
    size_t at = tkhd->payload[0] == 1 ? 20 : 12;
    return tkhd->payload.size() >= at + 4 ? readBe32(tkhd->payload.data() + at) : 0;
}

// The `trak` of moov with this track ID; null if none.
inline mp4::Box* trakWithId(mp4::Box& moov, uint32_t id) {
    for (mp4::Box& box : moov.children) {
        if (tkhdTrackId(box) == id)
            return &box;
    }
    return nullptr;
}

}  // namespace zel::test
