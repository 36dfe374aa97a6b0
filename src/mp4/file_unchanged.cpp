#include "file_unchanged.h"

#include <algorithm>

#include "last_status.h"
#include "mp4_file.h"

namespace zel::mp4 {

namespace {

// Headers are read through a window of the file, so that a file of many
// small boxes (a fragmented one) costs few reads.
constexpr uint64_t kHeaderWindow = 64 * 1024;

// The size and the headers, read from the file as it stands.
bool readSizeAndHeaders(Mp4File& file, uint64_t size, OpenedFileState& state) {
    state.size = size;
    state.headers.clear();
    std::vector<uint8_t> window;
    uint64_t windowStart = 0;
    for (const TopLevelBox& box : file.topLevel) {
        if (box.offset < windowStart || box.offset + box.headerSize > windowStart + window.size()) {
            if (box.offset > size || size - box.offset < box.headerSize)
                return false;
            windowStart = box.offset;
            window.resize(size_t(std::min(kHeaderWindow, size - box.offset)));
            if (!file.io->readAt(windowStart, window.data(), window.size()))
                return false;
        }
        const uint8_t* header = window.data() + (box.offset - windowStart);
        state.headers.insert(state.headers.end(), header, header + box.headerSize);
    }
    return true;
}

bool readMoovBody(Mp4File& file, std::vector<uint8_t>& body) {
    const TopLevelBox& moov = file.topLevel[file.moovIndex];
    body.resize(moov.size - moov.headerSize);
    return file.io->readAt(moov.offset + moov.headerSize, body.data(), body.size());
}

}  // namespace

bool rememberOpenedState(Mp4File& file) {
    file.openedState.path = absolutePath(file.path);
    return readSizeAndHeaders(file, file.fileSize, file.openedState);
}

bool sameAsOpened(Mp4File& file, ZelMp4Status& cause) {
    // A program that saves by writing a new file and renaming it over the old
    // one leaves this open on a file that no path names any more.
    FileIdentity identity;
    if (file.io->identity(identity) && !pathStillNames(file.openedState.path, identity)) {
        cause = ZelMp4StatusChanged;
        return false;
    }
    uint64_t size = 0;
    if (!file.io->currentSize(size)) {
        cause = ZelMp4StatusIoError;
        return false;
    }
    if (size != file.openedState.size) {
        cause = ZelMp4StatusChanged;
        return false;
    }
    OpenedFileState now;
    if (!readSizeAndHeaders(file, size, now) || !readMoovBody(file, now.moov)) {
        cause = ZelMp4StatusIoError;
        return false;
    }
    if (now.headers != file.openedState.headers || now.moov != file.openedState.moov) {
        cause = ZelMp4StatusChanged;
        return false;
    }
    return true;
}

bool fileUnchangedSinceOpen(Mp4File& file) {
    ZelMp4Status cause = ZelMp4StatusOk;
    if (sameAsOpened(file, cause))
        return true;
    recordStatus(cause);
    return false;
}

bool holdForReading(Mp4File& file, FileLock& lock) {
    if (file.writable)
        return true;
    ZelMp4Status cause = ZelMp4StatusOk;
    return lock.acquire(*file.io, LockKind::shared) == ZelMp4StatusOk && sameAsOpened(file, cause);
}

}  // namespace zel::mp4
