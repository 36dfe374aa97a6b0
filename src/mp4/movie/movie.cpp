#include "mp4/movie/movie.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "mp4/boxes/big_endian.h"
#include "mp4/movie/edit_list.h"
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

bool readTrack(const Box& trak, uint32_t movieTimeScale, TrackInfo& info) {
    const Box* tkhd = trak.child(fourCc("tkhd"));
    const Box* mdhd = trak.find({fourCc("mdia"), fourCc("mdhd")});
    const Box* hdlr = trak.find({fourCc("mdia"), fourCc("hdlr")});
    TrackHeader header;
    if (!tkhd || !mdhd || !hdlr || !readTrackHeader(*tkhd, header))
        return false;
    if (!readMediaHeader(*mdhd, info.timeScale, info.duration) || !readHandler(*hdlr, info.handler))
        return false;
    info.id = header.id;
    info.enabled = (header.flags & kTrackEnabledFlag) != 0;
    uint64_t edited = 0;
    info.hasEditList = presentedByEditList(trak, edited);
    info.presentedDuration =
        info.hasEditList ? edited : mediaToMovieTime(info.duration, info.timeScale, movieTimeScale);
    return true;
}

bool isChapterBox(const Box& box) {
    return box.type == fourCc("chap") && !box.isContainer;
}

bool sameHandler(FourCc handler, const char* name) {
    for (int i = 0; i < 4; ++i) {
        unsigned char c = uint8_t(handler >> (24 - 8 * i));
        if (std::tolower(c) != name[i])
            return false;
    }
    return true;
}

}  // namespace

std::vector<uint32_t> readChapterReferences(const Box& trak) {
    std::vector<uint32_t> ids;
    const Box* tref = trak.child(fourCc("tref"));
    if (!tref || !tref->isContainer)
        return ids;
    for (const Box& reference : tref->children) {
        if (!isChapterBox(reference))
            continue;
        for (size_t at = 0; at + 4 <= reference.payload.size(); at += 4)
            ids.push_back(readU32(reference.payload.data() + at));
    }
    return ids;
}

bool isMediaHandler(FourCc handler) {
    return sameHandler(handler, "vide") || sameHandler(handler, "soun");
}
bool isTextHandler(FourCc handler) {
    return sameHandler(handler, "text");
}

const TrackInfo* Movie::track(uint32_t id) const {
    auto found = trackById.find(id);
    return found == trackById.end() ? nullptr : &tracks[found->second];
}

bool Movie::hasTrakWithId(uint32_t id) const {
    return std::any_of(traks.begin(), traks.end(), [id](const TrakEntry& trak) { return trak.id == id; });
}

uint32_t Movie::highestTrakId() const {
    uint32_t highest = 0;
    for (const TrakEntry& trak : traks) highest = std::max(highest, trak.id);
    return highest;
}

Movie readMovie(const Box& moov) {
    Movie movie;
    movie.hasHeader = readMovieHeader(moov, movie.header);
    for (const Box& box : moov.children) {
        if (!isTrak(box))
            continue;
        TrakEntry entry;
        entry.trakOrdinal = movie.traks.size();
        entry.id = trakTrackId(box);
        entry.chapterReferences = readChapterReferences(box);
        TrackInfo info;
        if (readTrack(box, movie.header.timeScale, info)) {
            info.trakOrdinal = entry.trakOrdinal;
            info.chapterReferences = entry.chapterReferences;
            // The first of two tracks with one ID is the one queries find.
            movie.trackById.emplace(info.id, movie.tracks.size());
            movie.tracks.push_back(std::move(info));
        }
        movie.traks.push_back(std::move(entry));
    }
    movie.chapters = findChapterLinks(movie);
    return movie;
}

void rereadMovie(Movie& movie, const Box& moov) {
    std::optional<FragmentEnds> fragmentEnds = std::move(movie.fragmentEnds);
    movie = readMovie(moov);
    movie.fragmentEnds = std::move(fragmentEnds);
}

bool isTrak(const Box& box) {
    return box.type == fourCc("trak") && box.isContainer;
}

Box& trakOf(Box& moov, size_t trakOrdinal) {
    size_t seen = 0;
    for (Box& box : moov.children) {
        if (isTrak(box) && seen++ == trakOrdinal)
            return box;
    }
    throw std::logic_error("the movie is out of step with its moov");
}

Box& trakOf(Box& moov, const TrackInfo& track) {
    return trakOf(moov, track.trakOrdinal);
}

const Box& trakOf(const Box& moov, const TrackInfo& track) {
    return trakOf(const_cast<Box&>(moov), track.trakOrdinal);
}

}  // namespace zel::mp4
