// The check, before a save, that the file is still the one that was opened.
#include "mp4/save/file_unchanged.h"

#include <algorithm>
#include <cstring>

#include "mp4/last_status.h"
#include "mp4/mp4_file.h"

namespace zel::mp4 {

namespace {

// Headers close together are read through one window, so that a file of
// many small boxes (a fragmented one) costs few reads; a window never
// reaches past the last header it serves, so the body of a big box is not
// read.
constexpr uint64_t kHeaderWindow = 64 * 1024;

// The size and the headers, read from the file as it stands.
bool readSizeAndHeaders(Mp4File& file, uint64_t size, OpenedFileState& state) {
    state.size = size;
    state.headers.clear();
    std::vector<uint8_t> window;
    uint64_t windowStart = 0;
    const std::vector<TopLevelBox>& boxes = file.topLevel;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const TopLevelBox& box = boxes[i];
        if (box.offset < windowStart || box.offset + box.headerSize > windowStart + window.size()) {
            if (box.offset > size || size - box.offset < box.headerSize)
                return false;
            uint64_t windowEnd = box.offset + box.headerSize;
            for (size_t next = i + 1; next < boxes.size(); ++next) {
                const uint64_t end = boxes[next].offset + boxes[next].headerSize;
                if (boxes[next].offset < box.offset || end > size || end - box.offset > kHeaderWindow)
                    break;
                windowEnd = end;
            }
            windowStart = box.offset;
            window.resize(size_t(windowEnd - windowStart));
            if (!file.io->readAt(windowStart, window.data(), window.size()))
                return false;
        }
        const uint8_t* header = window.data() + (box.offset - windowStart);
        state.headers.insert(state.headers.end(), header, header + box.headerSize);
    }
    return true;
}

// Four multiply-rotate lanes over 8-byte words, so that the multiplies of
// neighbouring words do not wait for each other (the tail zero-padded, the
// length mixed in), read in pieces through one small buffer.
bool digestMoov(Mp4File& file, MoovDigest& digest) {
    constexpr uint64_t kPrimes[4] = {0x100000001b3ull, 0xff51afd7ed558ccdull, 0xc4ceb9fe1a85ec53ull,
                                     0x9e3779b97f4a7c15ull};
    const TopLevelBox& moov = file.topLevel[file.moovIndex];
    const uint64_t body = moov.size - moov.headerSize;
    uint64_t lanes[4] = {0xcbf29ce484222325ull ^ body, 0x9e3779b97f4a7c15ull + body, 0x2545f4914f6cdd1dull,
                         0x27d4eb2f165667c5ull};
    auto rotate = [](uint64_t value) { return (value << 31) | (value >> 33); };
    // `size`: a multiple of 32.
    auto mix = [&](const uint8_t* bytes, uint64_t size) {
        for (uint64_t at = 0; at < size; at += 32) {
            for (int lane = 0; lane < 4; ++lane) {
                uint64_t word = 0;
                std::memcpy(&word, bytes + at + 8 * lane, 8);
                lanes[lane] = rotate((lanes[lane] ^ word) * kPrimes[lane]);
            }
        }
    };
    // Every piece but the last is a multiple of 32 bytes long.
    static_assert(kReadPiece % 32 == 0);
    const bool read = readInPieces(*file.io, moov.offset + moov.headerSize, body,
                                   [&](const uint8_t* bytes, uint64_t, uint64_t size) {
                                       const uint64_t whole = size / 32 * 32;
                                       mix(bytes, whole);
                                       if (whole < size) {
                                           uint8_t tail[32] = {};
                                           std::memcpy(tail, bytes + whole, size_t(size - whole));
                                           mix(tail, 32);
                                       }
                                       return true;
                                   });
    if (!read)
        return false;
    digest = MoovDigest{rotate(lanes[0] * kPrimes[2]) ^ lanes[1], rotate(lanes[2] * kPrimes[0]) ^ lanes[3]};
    return true;
}

}  // namespace

bool rememberOpenedState(Mp4File& file) {
    file.openedState.path = absolutePath(file.path);
    if (!readSizeAndHeaders(file, file.fileSize, file.openedState))
        return false;
    return !file.writable || digestMoov(file, file.openedState.moov);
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
    if (!readSizeAndHeaders(file, size, now) || (file.writable && !digestMoov(file, now.moov))) {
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

bool holdForReading(Mp4File& file, FileLock& lock, ZelMp4Status& cause) {
    if (file.writable)
        return true;
    cause = lock.acquire(*file.io, LockRange::saves, LockKind::shared);
    return cause == ZelMp4StatusOk && sameAsOpened(file, cause);
}

}  // namespace zel::mp4
