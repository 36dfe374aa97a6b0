// Two hostile shapes, doubled in size each step: an audio track whose
// `tref/chap` lists many IDs that match none of many `text` tracks (read with
// MP4GetChapters), and a file of many tracks walked as a host looks for its
// media track (MP4FindTrackId and MP4GetTrackType for each index, every
// handler different). Time that grows about twice per step is linear; four
// times is quadratic. Usage: hostile_file_scaling [STEPS]  (default 5)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mp4/container.h"

namespace {

using Bytes = std::vector<char>;

void appendU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (24 - 8 * i)));
}

Bytes box(const char* type, const Bytes& body) {
    Bytes out;
    appendU32(out, uint32_t(8 + body.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes zeros(size_t n) {
    return Bytes(n, 0);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// tkhd version 0 with the ID, mdhd time scale 1000, and the handler; no samples.
Bytes trak(uint32_t id, const char* handler, const Bytes& tref = {}) {
    Bytes tkhd = zeros(12);
    tkhd[3] = 7;
    appendU32(tkhd, id);
    tkhd.resize(tkhd.size() + 64);
    Bytes mdhd = zeros(12);
    appendU32(mdhd, 1000);
    appendU32(mdhd, 1000);
    mdhd.resize(mdhd.size() + 4);
    Bytes hdlr = zeros(8);
    hdlr.insert(hdlr.end(), handler, handler + 4);
    hdlr.resize(hdlr.size() + 13);
    return box("trak",
               cat({box("tkhd", tkhd), tref, box("mdia", cat({box("mdhd", mdhd), box("hdlr", hdlr)}))}));
}

Bytes hostileFile(uint32_t ids, uint32_t textTracks) {
    Bytes mvhd = zeros(12);
    appendU32(mvhd, 1000);
    appendU32(mvhd, 1000);
    mvhd.resize(mvhd.size() + 76);
    appendU32(mvhd, textTracks + 2);
    Bytes chap;
    for (uint32_t i = 0; i < ids; ++i) appendU32(chap, 0xFFFFFF00u);
    Bytes moov = cat({box("mvhd", mvhd), trak(1, "soun", box("tref", box("chap", chap)))});
    for (uint32_t i = 0; i < textTracks; ++i) {
        Bytes t = trak(i + 2, "text", {});
        moov.insert(moov.end(), t.begin(), t.end());
    }
    Bytes ftyp = box("ftyp", Bytes{'M', '4', 'A', ' ', 0, 0, 0, 0});
    return cat({ftyp, box("moov", moov)});
}

// Tracks whose handlers all differ, none of them audio or video.
Bytes manyTracksFile(uint32_t tracks) {
    Bytes mvhd = zeros(12);
    appendU32(mvhd, 1000);
    appendU32(mvhd, 1000);
    mvhd.resize(mvhd.size() + 76);
    appendU32(mvhd, tracks + 1);
    Bytes moov = box("mvhd", mvhd);
    for (uint32_t i = 0; i < tracks; ++i) {
        Bytes handler;
        appendU32(handler, 0x41000000u + i);
        Bytes t = trak(i + 1, handler.data());
        moov.insert(moov.end(), t.begin(), t.end());
    }
    Bytes ftyp = box("ftyp", Bytes{'M', '4', 'A', ' ', 0, 0, 0, 0});
    return cat({ftyp, box("moov", moov)});
}

void readChapters(MP4FileHandle handle) {
    MP4Chapter_t* list = nullptr;
    uint32_t count = 0;
    MP4GetChapters(handle, &list, &count, MP4ChapterTypeAny);
    MP4Free(list);
}

void walkTracks(MP4FileHandle handle) {
    const uint32_t count = MP4GetNumberOfTracks(handle, nullptr, 0);
    for (uint32_t i = 0; i < count && i <= 0xFFFF; ++i) {
        const char* type = MP4GetTrackType(handle, MP4FindTrackId(handle, uint16_t(i), nullptr, 0));
        if (type && (std::strcmp(type, "soun") == 0 || std::strcmp(type, "vide") == 0))
            break;
    }
}

// Times `query` on the file; negative when the file does not open.
double timeQuery(const std::string& path, const Bytes& file, void (*query)(MP4FileHandle)) {
    std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    MP4FileHandle handle = MP4Read(path.c_str());
    if (!handle)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    query(handle);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    MP4Close(handle, 0);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int steps = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string path = "/tmp/hostile_file_scaling." + std::to_string(getpid()) + ".m4a";
    for (int shape = 0; shape < 2; ++shape) {
        std::printf(shape == 0 ? "chapter references:\n" : "track walk:\n");
        double previous = 0;
        for (int step = 0; step < steps; ++step) {
            const uint32_t ids = 20000u << step;
            const uint32_t tracks = (shape == 0 ? 1000u : 4000u) << step;
            const Bytes file = shape == 0 ? hostileFile(ids, tracks) : manyTracksFile(tracks);
            const double seconds = timeQuery(path, file, shape == 0 ? readChapters : walkTracks);
            if (seconds < 0) {
                std::fprintf(stderr, "cannot open %s\n", path.c_str());
                return 1;
            }
            std::printf("  %8u IDs, %6u tracks, %8zu bytes: %.4f s", shape == 0 ? ids : 0, tracks,
                        file.size(), seconds);
            if (previous > 0)
                std::printf("  (x%.1f)", seconds / previous);
            std::printf("\n");
            previous = seconds;
        }
    }
    std::remove(path.c_str());
    return 0;
}
