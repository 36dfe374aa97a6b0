// Shared pieces of the container tests: files on disk built from a FileSpec,
// handles closed at scope exit, and a metadata edit that needs no tag code.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mp4/boxes/box.h"
#include "mp4/container.h"
#include "mp4/container_status.h"
#include "mp4/movie/movie.h"
#include "mp4/mp4_file.h"
#include "mp4/save/save.h"
#include "mp4/save/save_planner.h"
#include "support/mp4_builder.h"
#include "support/peers.h"

namespace zel::test {

class Handle {
public:
    explicit Handle(MP4FileHandle handle) : handle_(handle) {}
    ~Handle() { MP4Close(handle_, 0); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    explicit operator bool() const { return handle_ != MP4_INVALID_FILE_HANDLE; }
    MP4FileHandle get() const { return handle_; }
    mp4::Mp4File& file() const { return *mp4::fileFromHandle(handle_); }
    // Closes through the layer's reporting close; the handle is released either way.
    bool close() {
        MP4FileHandle handle = handle_;
        handle_ = MP4_INVALID_FILE_HANDLE;
        return mp4::closeFile(mp4::fileFromHandle(handle));
    }

private:
    MP4FileHandle handle_;
};

// The plan the close of this handle would run; the handle still closes as it would.
inline mp4::PlanOutcome planPendingSave(mp4::Mp4File& file, mp4::SavePlan& plan) {
    mp4::MetadataBlock builder;
    if (!builder.prepare(file))
        return mp4::PlanOutcome::invalid;
    return mp4::planSave(file, builder, plan);
}

inline std::string writeBuilt(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    std::string path = dir.file(name);
    writeFile(path, bytes);
    return path;
}

inline Bytes boxBytes(const mp4::Box& box) {
    Bytes out;
    box.appendTo(out);
    return out;
}

// Sets the padding of moov/udta: a last `free` child of `size` bytes, which
// every reader ignores (the same call again gives the same moov), and marks
// the handle modified. Returns the new moov bytes.
inline Bytes padUdta(mp4::Mp4File& file, uint32_t size, uint8_t fill = 0) {
    mp4::Box& udta = file.moov.childOrAppend(mp4::fourCc("udta"), true);
    mp4::Box padding = mp4::Box::leaf(mp4::fourCc("free"), Bytes(size - 8, fill));
    if (!udta.children.empty() && udta.children.back().type == mp4::fourCc("free")) {
        udta.children.back() = padding;
    } else {
        udta.children.push_back(padding);
    }
    file.modified = true;
    return boxBytes(file.moov);
}

// Opens the file, sets its moov/udta padding (see padUdta) and saves it
// through the layer's reporting close; the new moov bytes in `newMoov`.
inline bool saveWithPadding(const std::string& path, uint32_t padding, Bytes* newMoov = nullptr,
                            uint8_t fill = 0) {
    Handle handle(MP4Modify(path.c_str(), 0));
    if (!handle)
        return false;
    Bytes moov = padUdta(handle.file(), padding, fill);
    if (newMoov)
        *newMoov = moov;
    return handle.close();
}

// Top-level boxes as a test sees them, by a scan of its own (size 0: to the
// end; a box past the end is cut at the end).
struct TopBox {
    std::string type;
    uint64_t offset;
    uint64_t size;
};

inline std::vector<TopBox> topBoxes(const Bytes& file) {
    std::vector<TopBox> boxes;
    uint64_t pos = 0;
    while (pos + 8 <= file.size()) {
        uint64_t size = readBe32(file.data() + pos);
        if (size == 1 && pos + 16 <= file.size())
            size = readBe64(file.data() + pos + 8);
        if (size == 0 || pos + size > file.size())
            size = file.size() - pos;
        if (size < 8)
            break;
        boxes.push_back({std::string(file.begin() + pos + 4, file.begin() + pos + 8), pos, size});
        pos += size;
    }
    return boxes;
}

// The media boxes (everything but `moov`, `free` and `skip`) with their
// bytes after the 8-byte header, keyed by offset: a save must keep each of
// them where it was (a size-0 `mdat` may get its real size in its header).
inline std::vector<std::pair<uint64_t, Bytes>> mediaBoxes(const Bytes& file) {
    std::vector<std::pair<uint64_t, Bytes>> media;
    for (const TopBox& box : topBoxes(file)) {
        if (box.type == "moov" || box.type == "free" || box.type == "skip")
            continue;
        media.push_back(
            {box.offset, Bytes(file.begin() + box.offset + 8, file.begin() + box.offset + box.size)});
    }
    return media;
}

// Gives a chapter track whose samples sit in one chunk new titles (same
// count, same durations) as pending chapter samples, with its one chunk
// offset relative to them, as the chapter writer hands them to the save.
inline void retitleChapters(mp4::Mp4File& file, uint32_t trackId, const std::vector<std::string>& titles) {
    for (const mp4::TrackInfo& track : file.movie.tracks) {
        if (track.id != trackId)
            continue;
        mp4::Box* stbl = mp4::trakOf(file.moov, track)
                             .find({mp4::fourCc("mdia"), mp4::fourCc("minf"), mp4::fourCc("stbl")});
        ASSERT_TRUE(stbl);
        Bytes samples;
        Bytes stsz{0, 0, 0, 0, 0, 0, 0, 0};
        appendBe32(stsz, uint32_t(titles.size()));
        for (const std::string& title : titles) {
            Bytes sample = qtChapterSample(title);
            appendBe32(stsz, uint32_t(sample.size()));
            appendBytes(samples, sample);
        }
        stbl->child(mp4::fourCc("stsz"))->payload.assign(stsz.begin(), stsz.end());
        mp4::Box* offsets = stbl->child(mp4::fourCc("stco"));
        if (!offsets)
            offsets = stbl->child(mp4::fourCc("co64"));
        ASSERT_TRUE(offsets);
        offsets->type = mp4::fourCc("stco");
        offsets->payload = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
        file.chapterSamples = samples;
        file.chapterTrackId = trackId;
        file.modified = true;
        return;
    }
    FAIL() << "no track " << trackId;
}

// A `moov`'s bytes with the chunk offsets of its `text` tracks (or of all
// tracks) left out: a save that places the chapter samples twice (a
// temporary copy first) gives two copies that differ only there, and a
// rewrite that moves the media changes every track's. Empty when the bytes
// do not parse.
inline Bytes moovWithoutChunkOffsets(const Bytes& moovBytes, bool textTracksOnly) {
    if (moovBytes.size() < 16)
        return {};
    const bool large = readBe32(moovBytes.data()) == 1;
    const size_t header = large ? 16 : 8;
    mp4::Box moov;
    if (!mp4::parseMoov(moovBytes.data() + header, moovBytes.size() - header, large, moov))
        return {};
    for (const mp4::TrackInfo& track : mp4::readMovie(moov).tracks) {
        if (textTracksOnly && track.handler != mp4::fourCc("text"))
            continue;
        mp4::Box* stbl =
            mp4::trakOf(moov, track).find({mp4::fourCc("mdia"), mp4::fourCc("minf"), mp4::fourCc("stbl")});
        if (!stbl)
            continue;
        for (mp4::Box& child : stbl->children) {
            if (child.type == mp4::fourCc("stco") || child.type == mp4::fourCc("co64")) {
                child.type = mp4::fourCc("stco");
                child.payload.clear();
            }
        }
    }
    return boxBytes(moov);
}

inline Bytes moovWithoutChapterOffsets(const Bytes& moovBytes) {
    return moovWithoutChunkOffsets(moovBytes, true);
}

// The media boxes of `after` are those of `before`, in order and byte for
// byte, where they were or (a rewrite) the ones after the moov all moved by
// one distance, which is returned. A moved `moof` or `mfra` holds absolute
// offsets, so only its size is compared here.
inline int64_t expectSameMediaMaybeMoved(const Bytes& before, const Bytes& after) {
    const auto old = mediaBoxes(before);
    const auto now = mediaBoxes(after);
    EXPECT_EQ(now.size(), old.size());
    if (now.size() != old.size())
        return 0;
    int64_t distance = 0;
    for (size_t i = 0; i < old.size(); ++i) {
        const int64_t moved = int64_t(now[i].first) - int64_t(old[i].first);
        if (distance == 0)
            distance = moved;
        EXPECT_EQ(moved, distance) << "media box " << i;
        const std::string type(before.begin() + old[i].first + 4, before.begin() + old[i].first + 8);
        if (moved != 0 && (type == "moof" || type == "mfra")) {
            EXPECT_EQ(now[i].second.size(), old[i].second.size()) << "media box " << i;
        } else {
            EXPECT_TRUE(now[i].second == old[i].second) << "media box " << i;
        }
    }
    return distance;
}

// The live moov is `expected`, up to chunk offsets moved by a rewrite.
inline void expectLiveMoov(const std::string& path, const Bytes& expected, bool moved) {
    const Bytes live = liveMoovBytes(path);
    if (moved) {
        EXPECT_EQ(moovWithoutChunkOffsets(live, false), moovWithoutChunkOffsets(expected, false));
    } else {
        EXPECT_TRUE(live == expected);
    }
}

// Chapter titles as ffprobe reads them.
inline std::vector<std::string> ffprobeChapterTitles(const std::string& path) {
    std::vector<std::string> titles;
    nlohmann::json probe = ffprobeJson(path);
    if (probe.is_null())
        return {"(ffprobe failed)"};
    for (const auto& chapter : probe.value("chapters", nlohmann::json::array())) {
        titles.push_back(chapter["tags"].value("title", ""));
    }
    return titles;
}

// ffprobe -v error on the file: true when it exits 0 and prints nothing.
inline bool ffprobeAccepts(const std::string& path) {
    return ffprobeErrors(path).empty();
}

}  // namespace zel::test
