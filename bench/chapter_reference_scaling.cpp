// Reads the chapters of hostile files whose audio track's `tref/chap` lists
// many IDs that match none of many `text` tracks, doubling both each step.
// Time that grows about twice per step is linear; four times is quadratic.
// Usage: chapter_reference_scaling [STEPS]  (default 5)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "mp4/container.h"

namespace {

using Bytes = std::vector<char>;

// Most significant byte first, as MP4 stores its integers: the shifts are 24, 16, 8 and 0, so 1000
// (0x3E8) goes out as 00 00 03 E8.
void appendU32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (24 - 8 * i)));
}

// The size field counts its own 8 header bytes, so an empty body gives a box of size 8. `type`
// must hold at least four characters, and the body must stay below 4 GiB because the size is cut
// to 32 bits.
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
Bytes trak(uint32_t id, const char* handler, const Bytes& tref) {
    Bytes tkhd = zeros(12);
    // The low byte of the flags: 7 sets the bits for enabled, in movie and in preview.
    tkhd[3] = 7;
    appendU32(tkhd, id);
    tkhd.resize(tkhd.size() + 64);
    Bytes mdhd = zeros(12);
    appendU32(mdhd, 1000);
    appendU32(mdhd, 1000);
    mdhd.resize(mdhd.size() + 4);
    // Four bytes of version and flags and four of a predefined field come before the handler type;
    // the 13 bytes after it are 12 reserved ones and an empty name's terminator.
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
    // The next free track ID. The audio track has 1 and the text tracks start at 2, so 1000 of
    // them end at 1001 and this field is 1002.
    appendU32(mvhd, textTracks + 2);
    Bytes chap;
    // One ID repeated, far above the IDs given to the tracks below, so each lookup misses.
    for (uint32_t i = 0; i < ids; ++i) appendU32(chap, 0xFFFFFF00u);
    Bytes moov = cat({box("mvhd", mvhd), trak(1, "soun", box("tref", box("chap", chap)))});
    for (uint32_t i = 0; i < textTracks; ++i) {
        Bytes t = trak(i + 2, "text", {});
        moov.insert(moov.end(), t.begin(), t.end());
    }
    Bytes ftyp = box("ftyp", Bytes{'M', '4', 'A', ' ', 0, 0, 0, 0});
    return cat({ftyp, box("moov", moov)});
}

}  // namespace

int main(int argc, char** argv) {
    const int steps = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string path = "/tmp/chapter_reference_scaling." + std::to_string(getpid()) + ".m4a";
    double previous = 0;
    for (int step = 0; step < steps; ++step) {
        // IDs times tracks is 20 million at the first step and 80 million at the second, which is
        // why a search of all tracks for each ID would show as a factor of four.
        const uint32_t ids = 20000u << step;
        const uint32_t tracks = 1000u << step;
        const Bytes file = hostileFile(ids, tracks);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before MP4Read opens it.
        std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
        MP4FileHandle handle = MP4Read(path.c_str());
        if (!handle) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            return 1;
        }
        MP4Chapter_t* list = nullptr;
        uint32_t count = 0;
        // The clock starts after the open, so the time of MP4Read is left out.
        const auto start = std::chrono::steady_clock::now();
        MP4GetChapters(handle, &list, &count, MP4ChapterTypeAny);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        MP4Free(list);
        MP4Close(handle, 0);
        std::printf("%8u IDs, %6u text tracks, %8zu bytes: %.4f s", ids, tracks, file.size(), seconds);
        if (previous > 0)
            std::printf("  (x%.1f)", seconds / previous);
        std::printf("\n");
        previous = seconds;
    }
    std::remove(path.c_str());
    return 0;
}
