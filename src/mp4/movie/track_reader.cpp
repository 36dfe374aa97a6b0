/*
 * Gathers what one `trak` says about itself from its `tkhd`, `mdia` and `tref` children. The small
 * readers check a box's size before touching its bytes, and readTrak combines them into two
 * results: an entry filled as far as the boxes allow, and an info that counts only when it returns
 * true.
 */
#include "mp4/movie/track_reader.h"

#include <cctype>

#include "mp4/boxes/big_endian.h"
#include "mp4/movie/edit_list.h"
#include "mp4/movie/media_time.h"
#include "mp4/movie/track_header.h"

namespace zel::mp4 {

namespace {

// `mdhd` body: version 0: times (2 x 32 bits), time scale, duration (32 bits);
// version 1: times (2 x 64 bits), time scale, duration (64 bits).
bool readMediaHeader(const Box& mdhd, uint32_t& timeScale, uint64_t& duration) {
    const PayloadBytes& body = mdhd.payload;
    if (mdhd.isContainer || body.size() < 4)
        return false;
    if (body[0] == 0) {
        // Version and flags, two times, time scale and duration make 5 x 4 = 20 bytes; the wide
        // form below needs 4 + 8 + 8 + 4 + 8 = 32.
        if (body.size() < 20)
            return false;
        timeScale = readU32(body.data() + 12);
        duration = readU32(body.data() + 16);
        return true;
    }
    if (body[0] == 1) {
        if (body.size() < 32)
            return false;
        timeScale = readU32(body.data() + 20);
        duration = readU64(body.data() + 24);
        return true;
    }
    return false;
}

// `hdlr` body: version and flags, 4 bytes pre-defined, then the handler type.
bool readHandler(const Box& hdlr, FourCc& handler) {
    if (hdlr.isContainer || hdlr.payload.size() < 12)
        return false;
    handler = readU32(hdlr.payload.data() + 8);
    return true;
}

bool sameHandler(FourCc handler, const char* name) {
    for (int i = 0; i < 4; ++i) {
        // Takes the code's bytes from the highest down: shift 24 for the first character, 0 for
        // the fourth. Only the handler's side is lowered, so name must be given in lower case.
        unsigned char c = uint8_t(handler >> (24 - 8 * i));
        if (std::tolower(c) != name[i])
            return false;
    }
    return true;
}

bool isChapterBox(const Box& box) {
    return box.type == fourCc("chap") && !box.isContainer;
}

}  // namespace

bool isMediaHandler(FourCc handler) {
    return sameHandler(handler, "vide") || sameHandler(handler, "soun");
}
bool isTextHandler(FourCc handler) {
    return sameHandler(handler, "text");
}

std::vector<uint32_t> readChapterReferences(const Box& trak) {
    std::vector<uint32_t> ids;
    const Box* tref = trak.child(fourCc("tref"));
    if (!tref || !tref->isContainer)
        return ids;
    for (const Box& reference : tref->children) {
        if (!isChapterBox(reference))
            continue;
        // A trailing piece shorter than 4 bytes is ignored: a 10-byte payload gives two IDs.
        // Duplicates are kept.
        for (size_t at = 0; at + 4 <= reference.payload.size(); at += 4)
            ids.push_back(readU32(reference.payload.data() + at));
    }
    return ids;
}

bool readTrak(const Box& trak, const MovieHeader& movieHeader, bool hasMovieHeader, TrakEntry& entry,
              TrackInfo& info) {
    // Filled before any return, so that a `trak` without usable media still reports the tracks it
    // refers to.
    entry.chapterReferences = readChapterReferences(trak);
    const Box* mdia = trak.child(fourCc("mdia"));
    const Box* mdhd = mdia ? mdia->child(fourCc("mdhd")) : nullptr;
    const Box* hdlr = mdia ? mdia->child(fourCc("hdlr")) : nullptr;
    // Evaluated left to right into info, so a bad `hdlr` can leave the time scale and duration set
    // although the track is refused.
    const bool hasMedia = mdhd && hdlr && readMediaHeader(*mdhd, info.timeScale, info.duration) &&
                          readHandler(*hdlr, info.handler);
    const Box* tkhd = trak.child(fourCc("tkhd"));
    TrackHeader header;
    if (!tkhd || !readTrackHeader(*tkhd, header))
        return false;
    // Set ahead of the media check: the ID is taken even when the track itself can't be used.
    entry.id = header.id;
    if (!hasMedia)
        return false;
    info.id = header.id;
    info.enabled = (header.flags & kTrackEnabledFlag) != 0;
    info.chapterReferences = entry.chapterReferences;
    uint64_t edited = 0;
    info.hasEditList = presentedByEditList(trak, edited);
    // The edit list's sum is already in movie time, while the `mdhd` duration counts in the
    // track's own time scale and has to be converted.
    info.presentedDuration =
        info.hasEditList ? edited : mediaToMovieTime(info.duration, info.timeScale, movieHeader.timeScale);
    if (hasMovieHeader && info.hasEditList)
        info.presentedMs = movieTimeToMs(info.presentedDuration, movieHeader.timeScale);
    return true;
}

}  // namespace zel::mp4
