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

// Records why it fails: no `moov` is no MP4 file, one cut short is a
// truncated file, one that does not parse is a broken one.
bool loadMoov(Mp4File& file) {
    size_t index = 0;
    while (index < file.topLevel.size() && file.topLevel[index].type != fourCc("moov")) ++index;
    if (index == file.topLevel.size())
        return false;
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
    MoovHasher hasher(bodySize);
    if (!parseMoovInFile(*file.io, box.offset + box.headerSize, bodySize, box.headerSize == 16,
                         !file.writable, file.moov, file.writable ? &hasher : nullptr)) {
        return false;
    }
    if (file.writable) {
        file.openedState.moov = hasher.digest();
        file.openedState.moovDigested = true;
    }
    const Box* mvhd = file.moov.child(fourCc("mvhd"));
    if (!mvhd || mvhd->isContainer)
        return false;
    file.moovIndex = index;
    return true;
}

// Boxes that make a file an MP4 one, however broken the rest.
bool looksLikeMp4(const std::vector<TopLevelBox>& boxes) {
    return !boxes.empty() && (boxes.front().type == fourCc("ftyp") || boxes.front().type == fourCc("moov"));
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
        const ZelMp4Status locked = file.writable
                                        ? file.lock.acquire(*file.io, LockRange::editors, LockKind::exclusive)
                                        : file.lock.acquire(*file.io, LockRange::saves, LockKind::shared);
        if (locked != ZelMp4StatusOk) {
            recordStatus(locked);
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
    recordStatus(ZelMp4StatusNotMp4);
    file->fileSize = file->io->size();
    if (file->fileSize == 0)
        return nullptr;
    if (!scanTopLevel(*file->io, writable, file->topLevel)) {
        recordStatus(scanFailure(*file->io, writable, file->topLevel));
        return nullptr;
    }
    if (!loadMoov(*file) || !sampleTablesWellFormed(file->moov))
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
