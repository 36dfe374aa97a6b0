// MP4Read and MP4Modify: the top-level scan, then the first `moov` read and
// parsed (for MP4Read without its big payloads). Nothing is written at open.
// An editor holds the editors' lock alone for the life of its handle; a
// reader shares the saves' lock while the open reads.
#include <cerrno>

#include "mp4/boxes/file_lock.h"
#include "mp4/boxes/top_level.h"
#include "mp4/container.h"
#include "mp4/last_status.h"
#include "mp4/mp4_file.h"
#include "mp4/save/aux_info_offsets.h"
#include "mp4/save/file_unchanged.h"
#include "mp4/tracks/chunk_extents.h"
#include "platform/path_open.h"

namespace zel::mp4 {

namespace {

// Boxes that make a file an MP4 one, however broken the rest: what such a
// file may begin with (QuickTime movies may begin with their media).
bool looksLikeMp4(const std::vector<TopLevelBox>& boxes) {
    if (boxes.empty())
        return false;
    constexpr FourCc kFirstBoxes[] = {fourCc("ftyp"), fourCc("styp"), fourCc("moov"),
                                      fourCc("moof"), fourCc("sidx"), fourCc("mdat"),
                                      fourCc("wide"), fourCc("free"), fourCc("skip")};
    for (FourCc type : kFirstBoxes) {
        if (boxes.front().type == type)
            return true;
    }
    return false;
}

bool holdsBox(const std::vector<TopLevelBox>& boxes, FourCc type) {
    for (const TopLevelBox& box : boxes) {
        if (box.type == type)
            return true;
    }
    return false;
}

// Why a file of MP4 boxes has no `moov`. A still image (HEIF, AVIF: a
// top-level `meta`) and a media segment (`moof`, with `styp` or `sidx`)
// have none by design; media without one, or a box cut off by the end of
// the file, is a recording cut before its `moov` was written.
ZelMp4Status noMovieCause(const std::vector<TopLevelBox>& boxes, uint64_t fileSize) {
    if (!looksLikeMp4(boxes))
        return ZelMp4StatusNotMp4;
    if (holdsBox(boxes, fourCc("meta")) || holdsBox(boxes, fourCc("moof")))
        return ZelMp4StatusNoMovie;
    // The last box runs past the end, or a header is cut off after it.
    const TopLevelBox& last = boxes.back();
    const bool cutShort = last.runsPastEnd || last.offset + last.size < fileSize;
    return cutShort || holdsBox(boxes, fourCc("mdat")) ? ZelMp4StatusTruncated : ZelMp4StatusNoMovie;
}

// Records why it fails: no `moov` is an image, a segment or a cut recording
// (or no MP4 file at all), one cut short is a truncated file, one that does
// not parse is a broken one.
bool loadMoov(Mp4File& file, FileIo& io) {
    size_t index = 0;
    while (index < file.topLevel.size() && file.topLevel[index].type != fourCc("moov")) ++index;
    if (index == file.topLevel.size()) {
        recordStatus(noMovieCause(file.topLevel, file.fileSize));
        return false;
    }
    const TopLevelBox& box = file.topLevel[index];
    if (box.runsPastEnd) {
        recordStatus(ZelMp4StatusTruncated);
        return false;
    }
    recordStatus(ZelMp4StatusMalformed);
    const uint64_t bodySize = box.size - box.headerSize;
    if (bodySize > kMaxMoovSize)
        return false;
    // A read-only handle reads big payloads only when a call needs them. An
    // editor reads every byte, and the digest that its save checks the live
    // `moov` against is taken from those bytes as they are read.
    MoovPieceDigests hasher(bodySize);
    if (!parseMoovInFile(io, box.offset + box.headerSize, bodySize, box.headerSize == 16, !file.writable,
                         file.moov, file.writable ? &hasher : nullptr)) {
        return false;
    }
    if (file.writable) {
        file.openedState.moov = hasher.digests();
        file.openedState.moovDigested = true;
    }
    const Box* mvhd = file.moov.child(fourCc("mvhd"));
    if (!mvhd || mvhd->isContainer)
        return false;
    file.moovIndex = index;
    return true;
}

// Why a scan of the top-level boxes failed. A writable scan refuses a box
// that runs past the end of the file, which a read-only scan accepts: the
// media was cut short. Otherwise a box does not fit where it lies: broken
// when the boxes before it make an MP4 file, else no MP4 file at all.
ZelMp4Status scanFailure(FileIo& io, bool writable, const std::vector<TopLevelBox>& scanned) {
    std::vector<TopLevelBox> tolerant;
    if (writable && scanTopLevel(io, false, tolerant))
        return looksLikeMp4(tolerant) ? ZelMp4StatusTruncated : ZelMp4StatusNotMp4;
    return looksLikeMp4(scanned) ? ZelMp4StatusMalformed : ZelMp4StatusNotMp4;
}

// Reads through another FileIo and keeps the cause of the first read that
// failed: the scan and the parse answer a failed read as a box that does
// not fit, yet it is an I/O error (or, cut short with no error, a file that
// another program shrank), not a broken file.
class ReadFailureNote final : public FileIo {
public:
    explicit ReadFailureNote(FileIo& inner) : inner_(inner) {}

    bool readAt(uint64_t offset, void* buffer, uint64_t size) override {
        errno = 0;
        if (inner_.readAt(offset, buffer, size))
            return true;
        if (failure_ == ZelMp4StatusOk)
            failure_ = errno != 0 ? statusFromErrno(errno) : ZelMp4StatusChanged;
        return false;
    }
    bool writeAt(uint64_t, const void*, uint64_t) override { return false; }
    bool truncate(uint64_t) override { return false; }
    bool sync() override { return false; }
    uint64_t size() const override { return inner_.size(); }

    ZelMp4Status failure() const { return failure_; }

private:
    FileIo& inner_;
    ZelMp4Status failure_ = ZelMp4StatusOk;
};

// The top-level boxes and the `moov`, read through `io`; records why they
// do not parse.
bool readStructure(Mp4File& file, FileIo& io) {
    if (!scanTopLevel(io, file.writable, file.topLevel)) {
        recordStatus(scanFailure(io, file.writable, file.topLevel));
        return false;
    }
    return loadMoov(file, io);
}

bool hasFragments(const Mp4File& file) {
    if (file.moov.child(fourCc("mvex")))
        return true;
    for (const TopLevelBox& box : file.topLevel) {
        if (box.type == fourCc("moof"))
            return true;
    }
    return false;
}

// Opens the path and locks it before anything is read: an editor that
// waited must see what the one before it saved. A save that rewrote the file
// renamed a new one over the path while this open waited on the old one, so
// the lock is taken again on whatever the path names once it is held.
bool openLocked(Mp4File& file) {
    constexpr int kAttempts = 4;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        file.lock.release();
        errno = 0;
        file.io = openFile(file.path, file.writable);
        if (!file.io) {
            recordStatus(errno ? statusFromErrno(errno) : ZelMp4StatusNotMp4);
            return false;
        }
        // Another editor holds the editors' range; a save holds the saves'.
        const bool locked = file.writable
                                ? file.lock.acquire(*file.io, LockRange::editors, LockKind::exclusive)
                                : file.lock.acquire(*file.io, LockRange::saves, LockKind::shared);
        if (!locked) {
            recordStatus(file.writable ? ZelMp4StatusLocked : ZelMp4StatusBusy);
            return false;
        }
        FileIdentity identity;
        if (!file.io->identity(identity) || pathStillNames(file.path, identity))
            return true;
    }
    // Replaced again and again while waiting: as busy as a held lock.
    recordStatus(ZelMp4StatusLocked);
    return false;
}

Mp4File* openMp4File(const char* fileName, bool writable) {
    if (!fileName)
        return nullptr;
    auto file = std::make_unique<Mp4File>();
    // Resolved once, here: a save that writes a new file puts it beside the
    // file a link names and renames it over that file, so that the link
    // stays a link to the edited file.
    file->path = platform::resolvedPath(fileName);
    file->writable = writable;
    if (!openLocked(*file))
        return nullptr;
    if (writable && !file->io->changeStamp(file->openedState.stamp))
        file->openedState.stamp.settled = false;
    recordStatus(ZelMp4StatusNotMp4);
    file->fileSize = file->io->size();
    if (file->fileSize == 0)
        return nullptr;
    ReadFailureNote reads(*file->io);
    if (!readStructure(*file, reads)) {
        if (reads.failure() != ZelMp4StatusOk)
            recordStatus(reads.failure());
        return nullptr;
    }
    if (!sampleTablesWellFormed(file->moov))
        return nullptr;
    file->fragmented = hasFragments(*file);
    file->movie = readMovie(file->moov);
    if (writable && !chunkRangesAtOpen(file->moov, file->chunksAtOpen, file->bigTracksAtOpen))
        return nullptr;
    if (writable) {
        // An auxiliary information offset that no new `moov` could keep true
        // makes the file one this layer cannot edit without damage.
        file->auxInfoAnchors = anchorAuxInfoOffsets(file->moov, file->topLevel[file->moovIndex].offset);
        if (file->auxInfoAnchors.unanchored) {
            recordStatus(ZelMp4StatusMalformed);
            return nullptr;
        }
    }
    // What is left to fail is reading the file.
    recordStatus(ZelMp4StatusIoError);
    if (!rememberOpenedState(*file))
        return nullptr;
    // A reader holds the file only while it reads.
    if (!writable)
        file->lock.release();
    recordStatus(ZelMp4StatusOk);
    return file.release();
}

}  // namespace

}  // namespace zel::mp4

MP4FileHandle MP4Read(const char* fileName) {
    // A read-only open leaves the outcome of the last edit as it was.
    const ZelMp4Status lastEdit = ZelMp4LastStatus();
    const ZelMp4Status lastClearing = ZelMp4LastClearingFailure();
    MP4FileHandle handle = MP4_INVALID_FILE_HANDLE;
    try {
        zel::mp4::recordStatus(ZelMp4StatusNoSuchFile);  // a null name
        handle = zel::mp4::openMp4File(fileName, false);
        zel::mp4::recordReadStatus(ZelMp4LastStatus());
    } catch (...) {
        zel::mp4::recordReadStatus(ZelMp4StatusIoError);
    }
    if (lastEdit == ZelMp4StatusOldNotCleared)
        zel::mp4::recordClearingFailure(lastClearing);
    else
        zel::mp4::recordStatus(lastEdit);
    return handle;
}

MP4FileHandle MP4Modify(const char* fileName, uint32_t /*flags*/) {
    try {
        return zel::mp4::openMp4File(fileName, true);
    } catch (...) {
        zel::mp4::recordStatus(ZelMp4StatusIoError);
        return MP4_INVALID_FILE_HANDLE;
    }
}
