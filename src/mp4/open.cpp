// MP4Read and MP4Modify: the top-level scan, then the first `moov` read and
// parsed (for MP4Read without its big payloads). Nothing is written at open.
#include "chunk_extents.h"
#include "container.h"
#include "mp4_file.h"
#include "top_level.h"

namespace zel::mp4 {

namespace {

bool loadMoov(Mp4File& file) {
    size_t index = 0;
    while (index < file.topLevel.size() && file.topLevel[index].type != fourCc("moov")) ++index;
    if (index == file.topLevel.size())
        return false;
    const TopLevelBox& box = file.topLevel[index];
    if (box.runsPastEnd)
        return false;
    const uint64_t bodySize = box.size - box.headerSize;
    if (bodySize > kMaxMoovSize)
        return false;
    // A read-only handle reads big payloads only when a call needs them.
    if (!parseMoovInFile(*file.io, box.offset + box.headerSize, bodySize, box.headerSize == 16,
                         !file.writable, file.moov)) {
        return false;
    }
    const Box* mvhd = file.moov.child(fourCc("mvhd"));
    if (!mvhd || mvhd->isContainer)
        return false;
    file.moovIndex = index;
    return true;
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

Mp4File* openMp4File(const char* fileName, bool writable) {
    if (!fileName)
        return nullptr;
    auto file = std::make_unique<Mp4File>();
    file->path = fileName;
    file->writable = writable;
    file->io = openFile(file->path, writable);
    if (!file->io)
        return nullptr;
    file->fileSize = file->io->size();
    if (file->fileSize == 0)
        return nullptr;
    if (!scanTopLevel(*file->io, writable, file->topLevel))
        return nullptr;
    if (!loadMoov(*file))
        return nullptr;
    if (!sampleTablesWellFormed(file->moov))
        return nullptr;
    file->fragmented = hasFragments(*file);
    if (writable && !chunkRanges(file->moov, file->chunksAtOpen))
        return nullptr;
    return file.release();
}

}  // namespace

}  // namespace zel::mp4

MP4FileHandle MP4Read(const char* fileName) {
    try {
        return zel::mp4::openMp4File(fileName, false);
    } catch (...) {
        return MP4_INVALID_FILE_HANDLE;
    }
}

MP4FileHandle MP4Modify(const char* fileName, uint32_t /*flags*/) {
    try {
        return zel::mp4::openMp4File(fileName, true);
    } catch (...) {
        return MP4_INVALID_FILE_HANDLE;
    }
}
