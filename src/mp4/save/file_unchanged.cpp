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

constexpr uint64_t kPrimes[4] = {0x100000001b3ull, 0xff51afd7ed558ccdull, 0xc4ceb9fe1a85ec53ull,
                                 0x9e3779b97f4a7c15ull};

uint64_t rotate(uint64_t value) {
    return (value << 31) | (value >> 33);
}

}  // namespace

MoovHasher::MoovHasher(uint64_t bodySize)
    : lanes_{0xcbf29ce484222325ull ^ bodySize, 0x9e3779b97f4a7c15ull + bodySize, 0x2545f4914f6cdd1dull,
             0x27d4eb2f165667c5ull} {}

void MoovHasher::mix(const uint8_t* bytes, uint64_t size) {
    for (uint64_t at = 0; at < size; at += 32) {
        for (int lane = 0; lane < 4; ++lane) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + at + 8 * lane, 8);
            lanes_[lane] = rotate((lanes_[lane] ^ word) * kPrimes[lane]);
        }
    }
}

void MoovHasher::take(const uint8_t* bytes, uint64_t size) {
    if (pending_ != 0) {
        const uint64_t fill = std::min<uint64_t>(size, 32 - pending_);
        std::memcpy(block_ + pending_, bytes, size_t(fill));
        pending_ += size_t(fill);
        bytes += fill;
        size -= fill;
        if (pending_ < 32)
            return;
        mix(block_, 32);
        pending_ = 0;
    }
    const uint64_t whole = size / 32 * 32;
    mix(bytes, whole);
    pending_ = size_t(size - whole);
    std::memcpy(block_, bytes + whole, pending_);
}

MoovDigest MoovHasher::digest() {
    if (pending_ != 0) {
        std::memset(block_ + pending_, 0, 32 - pending_);
        mix(block_, 32);
        pending_ = 0;
    }
    return MoovDigest{rotate(lanes_[0] * kPrimes[2]) ^ lanes_[1], rotate(lanes_[2] * kPrimes[0]) ^ lanes_[3]};
}

void MoovPieceDigests::take(const uint8_t* bytes, uint64_t size) {
    while (size > 0) {
        if (!piece_)
            piece_.emplace(bodySize_ > taken_ ? std::min(kMoovDigestPiece, bodySize_ - taken_)
                                              : kMoovDigestPiece);
        const uint64_t length = std::min(size, kMoovDigestPiece - taken_ % kMoovDigestPiece);
        piece_->take(bytes, length);
        taken_ += length;
        bytes += length;
        size -= length;
        if (taken_ % kMoovDigestPiece == 0 || taken_ == bodySize_) {
            done_.push_back(piece_->digest());
            piece_.reset();
        }
    }
}

std::vector<MoovDigest> MoovPieceDigests::digests() {
    if (piece_) {
        done_.push_back(piece_->digest());
        piece_.reset();
    }
    return done_;
}

namespace {

// The live `moov` body, read back in pieces through one small buffer.
bool digestMoov(Mp4File& file, std::vector<MoovDigest>& digest) {
    const TopLevelBox& moov = file.topLevel[file.moovIndex];
    const uint64_t body = moov.size - moov.headerSize;
    MoovPieceDigests hasher(body);
    const bool read = readInPieces(*file.io, moov.offset + moov.headerSize, body,
                                   [&](const uint8_t* bytes, uint64_t, uint64_t size) {
                                       hasher.take(bytes, size);
                                       return true;
                                   });
    if (!read)
        return false;
    digest = hasher.digests();
    return true;
}

}  // namespace

bool rememberOpenedState(Mp4File& file) {
    file.openedState.path = absolutePath(file.path);
    if (!readSizeAndHeaders(file, file.fileSize, file.openedState))
        return false;
    return !file.writable || file.openedState.moovDigested || digestMoov(file, file.openedState.moov);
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
    // An editor's file whose stamp is still the settled one the open took
    // holds the bytes the open read: none needs reading again.
    ChangeStamp stamp;
    if (file.writable && file.openedState.stamp.settled && file.io->changeStamp(stamp) &&
        stamp == file.openedState.stamp) {
        return true;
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
    cause = lock.acquire(*file.io, LockRange::saves, LockKind::shared) ? ZelMp4StatusOk : ZelMp4StatusBusy;
    return cause == ZelMp4StatusOk && sameAsOpened(file, cause);
}

}  // namespace zel::mp4
