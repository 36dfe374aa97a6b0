// No stale plans: a save is planned from the file as it was opened, and a
// program that takes no locks may have changed it since. Before a save
// writes anything, the file must still be the one that was opened.
#pragma once

#include "mp4/state_at_open.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mp4/boxes/box_source.h"
#include "mp4/container_status.h"

namespace zel::mp4 {

struct Mp4File;
class FileLock;

// The digest of a `moov` body taken from its bytes in order, in pieces of
// any size: four multiply-rotate lanes over 8-byte words, so that the
// multiplies of neighbouring words do not wait for each other, the length
// mixed in and the tail zero-padded. The open feeds it the bytes it parses;
// the save's check reads the live `moov` back through it.
class MoovHasher final : public ByteSink {
public:
    explicit MoovHasher(uint64_t bodySize);
    void take(const uint8_t* bytes, uint64_t size) override;
    MoovDigest digest();

private:
    // `size`: a multiple of 32.
    void mix(const uint8_t* bytes, uint64_t size);

    uint64_t lanes_[4];
    uint8_t block_[32] = {};  // the start of a word block that a piece ended in
    size_t pending_ = 0;
};

// The digests of a `moov` body piece by piece, kMoovDigestPiece bytes each
// (the last one shorter), from its bytes in order: a block that differs from
// the live `moov` shows in the first piece that differs, without hashing the
// rest of it.
constexpr uint64_t kMoovDigestPiece = 64 * 1024;

class MoovPieceDigests final : public ByteSink {
public:
    explicit MoovPieceDigests(uint64_t bodySize) : bodySize_(bodySize) {}
    void take(const uint8_t* bytes, uint64_t size) override;
    // Once every byte of the body was taken.
    std::vector<MoovDigest> digests();

private:
    uint64_t bodySize_;
    uint64_t taken_ = 0;
    std::optional<MoovHasher> piece_;
    std::vector<MoovDigest> done_;
};

// Reads the size, the headers and (for an editor whose open did not digest
// the `moov` it parsed) the `moov` digest back from the file just opened.
bool rememberOpenedState(Mp4File& file);

// True when the path still names the opened file and its size and headers
// are as remembered, and for an editor its live `moov` too; otherwise `cause`
// says why (Changed, or IoError when the file cannot be read). A reader
// compares no `moov` digest, since reading the whole `moov` again would cost
// what leaving its big payloads on disk saves; a save that changes neither
// the size nor any top-level header is not seen by it, and its reads stay
// bounded by the boxes it parsed.
bool sameAsOpened(Mp4File& file, ZelMp4Status& cause);

// True when the size, the headers and the live `moov` are as remembered.
// Otherwise records why (Changed, or IoError when the file cannot be read)
// for ZelMp4LastStatus, and the save must write nothing.
bool fileUnchangedSinceOpen(Mp4File& file);

// Before a read-only handle reads the file again after its open (the
// chapter samples): takes the shared lock into `lock` and checks that no
// save moved what the handle parsed at open. False when either fails, with
// its cause; the caller then reads nothing. A handle open for modification
// holds its file already and needs neither.
bool holdForReading(Mp4File& file, FileLock& lock, ZelMp4Status& cause);

}  // namespace zel::mp4
