// The cost of each save path against its floor, in one run: the standard
// edit (10 text items, a 300 KB cover, 10 chapters) on a long M4A and a large
// video, each with its moov in front and at the end.
//
// - in place (one or two phases): the second standard edit of a file that
//   already holds the standard metadata; compared with the floor of writing
//   the new metadata's bytes once and one fsync, and with those bytes.
// - rewrite: the first standard edit of a faststart file without room in
//   front; compared with cp of the file plus an fsync of the copy.
// Then, after one rewrite, how many further edits stay in place: standard
// edits of the same size, and edits that each add a chapter.
// Every method runs as its own process on a fresh, fsynced copy; the table
// shows the median. Run through bench/run-save-paths.sh, which makes the inputs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mp4/container.h"
#include "process_meter.h"

#include "bench_files.h"

namespace {

using zel::bench::copyFlushed;
using zel::bench::readWholeFile;
using zel::bench::writeFloor;

using zel::bench::Measurement;
using zel::bench::runMeasured;

using Setter = bool (*)(const MP4Tags*, const char*);
const Setter kSetters[] = {MP4TagsSetName,        MP4TagsSetArtist,   MP4TagsSetAlbumArtist,
                           MP4TagsSetAlbum,       MP4TagsSetGrouping, MP4TagsSetComposer,
                           MP4TagsSetComments,    MP4TagsSetGenre,    MP4TagsSetReleaseDate,
                           MP4TagsSetEncodingTool};

// The standard edit; `variant` changes every value but none of the sizes.
// `chapters` chapters of one minute each.
int edit(const std::string& path, const std::string& coverPath, int variant, uint32_t chapters) {
    std::vector<uint8_t> cover = readWholeFile(coverPath);
    MP4FileHandle file = MP4Modify(path.c_str(), 0);
    if (file == MP4_INVALID_FILE_HANDLE || cover.empty())
        return 1;
    cover[cover.size() - 3] = uint8_t(variant);  // inside the image data, before the end marker
    const MP4Tags* tags = MP4TagsAlloc();
    bool ok = MP4TagsFetch(tags, file);
    for (size_t i = 0; i < std::size(kSetters); ++i) {
        char value[64];
        std::snprintf(value, sizeof value, "Benchmark value %02zu, variant %04d", i, variant % 10000);
        ok = kSetters[i](tags, value) && ok;
    }
    while (tags->artworkCount > 0) MP4TagsRemoveArtwork(tags, 0);
    MP4TagArtwork artwork = {cover.data(), uint32_t(cover.size()), MP4_ART_JPEG};
    ok = MP4TagsAddArtwork(tags, &artwork) && ok;
    ok = MP4TagsStore(tags, file) && ok;
    MP4TagsFree(tags);
    std::vector<MP4Chapter_t> list(chapters);
    for (uint32_t i = 0; i < chapters; ++i) {
        list[i].duration = 60000;
        std::snprintf(list[i].title, sizeof list[i].title, "Chapter %02u of the benchmark, variant %04d",
                      i + 1, variant % 10000);
    }
    ok = MP4SetChapters(file, list.data(), chapters, MP4ChapterTypeAny) != MP4ChapterTypeNone && ok;
    MP4Close(file, 0);
    return ok ? 0 : 1;
}

struct Top {
    uint64_t moovSize = 0;
    bool moovFirst = false;
};

Top scan(const std::string& path) {
    Top top;
    std::ifstream in(path, std::ios::binary);
    uint8_t h[16];
    uint64_t offset = 0;
    bool seenMdat = false;
    while (in.seekg(std::streamoff(offset)) && in.read(reinterpret_cast<char*>(h), 8)) {
        uint64_t size = uint64_t(h[0]) << 24 | h[1] << 16 | h[2] << 8 | h[3];
        if (size == 1 && in.read(reinterpret_cast<char*>(h + 8), 8)) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = size << 8 | h[i];
        }
        if (std::memcmp(h + 4, "moov", 4) == 0) {
            top.moovSize = size;
            top.moovFirst = !seenMdat;
            break;
        }
        seenMdat = seenMdat || std::memcmp(h + 4, "mdat", 4) == 0;
        if (size < 8)
            break;
        offset += size;
    }
    return top;
}

uint64_t inodeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

double durableMs(const Measurement& m) {
    return m.wallMs + m.syncMs;
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Series {
    std::vector<double> ms, written;
    void add(const Measurement& m) {
        ms.push_back(durableMs(m));
        written.push_back(double(m.writeBytes));
    }
};

bool run(const std::vector<std::string>& argv, const std::string& sync, Series& into) {
    const Measurement m = runMeasured(argv, sync);
    into.add(m);
    if (!m.ok)
        std::fprintf(stderr, "failed: %s\n", argv[1].c_str());
    return m.ok;
}

bool benchmark(const std::string& self, const std::string& input, const std::string& work,
               const std::string& cover, int repeats) {
    const std::string base = input.substr(input.find_last_of('/') + 1);
    const std::string edited = work + "/edit-" + base;
    const std::string floorOut = work + "/floor-" + base;
    const std::string copied = work + "/cp-" + base;
    const bool moovFirst = scan(input).moovFirst;
    Series first, second, floorSeries, cp;
    uint64_t moovSize = 0;
    bool rewritten = false;
    for (int r = 0; r < repeats; ++r) {
        if (!copyFlushed(input, edited))
            return false;
        const uint64_t inode = inodeOf(edited);
        if (!run({self, "--edit", edited, cover, std::to_string(2 * r), "10"}, edited, first))
            return false;
        rewritten = inodeOf(edited) != inode;
        if (!run({self, "--edit", edited, cover, std::to_string(2 * r + 1), "10"}, edited, second))
            return false;
        moovSize = scan(edited).moovSize;
        if (!run({self, "--floor", floorOut, std::to_string(moovSize)}, "", floorSeries))
            return false;
        if (!run({"cp", input, copied}, copied, cp))
            return false;
        unlink(copied.c_str());
        unlink(floorOut.c_str());
    }
    struct stat info {};
    stat(input.c_str(), &info);
    const double floorMs = medianOf(floorSeries.ms);
    std::printf("\n%s (%s): %.1f MB, new moov %.1f KB\n", base.c_str(),
                moovFirst ? "moov first" : "moov last", double(info.st_size) / 1e6, double(moovSize) / 1e3);
    std::printf("  %-34s %10s %12s %14s %14s\n", "method", "durable ms", "written KB", "time / floor",
                "written / moov");
    auto row = [&](const char* name, const Series& s) {
        std::printf("  %-34s %10.1f %12.1f %14.2f %14.2f\n", name, medianOf(s.ms), medianOf(s.written) / 1e3,
                    medianOf(s.ms) / floorMs, medianOf(s.written) / double(moovSize));
    };
    row(rewritten ? "first edit (rewrite)" : "first edit (in place)", first);
    row("second edit (in place)", second);
    row("floor: one write + fsync", floorSeries);
    row("cp + fsync", cp);
    if (rewritten)
        std::printf("  rewrite / (cp + fsync): %.2f\n", medianOf(first.ms) / medianOf(cp.ms));

    if (!moovFirst)
        return true;
    // After one rewrite, how many more edits stay in place.
    if (!copyFlushed(input, edited) || edit(edited, cover, 0, 10) != 0)
        return false;
    const uint64_t inode = inodeOf(edited);
    const uint64_t size = uint64_t(readWholeFile(edited).size());
    int same = 0;
    for (int i = 1; i <= 20 && edit(edited, cover, i, 10) == 0 && inodeOf(edited) == inode; ++i) ++same;
    uint32_t chapters = 10;
    while (chapters < 2000 && edit(edited, cover, 0, chapters + 1) == 0 && inodeOf(edited) == inode)
        ++chapters;
    struct stat after {};
    stat(edited.c_str(), &after);
    std::printf(
        "  after the rewrite: %d of 20 standard edits stayed in place; edits adding one chapter each "
        "stayed in place up to %u chapters; file size %+lld bytes over those edits\n",
        same, chapters, (long long)(after.st_size) - (long long)size);
    unlink(edited.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--edit") == 0)
        return edit(argv[2], argv[3], std::atoi(argv[4]), uint32_t(std::atoi(argv[5])));
    if (argc == 4 && std::strcmp(argv[1], "--floor") == 0)
        return writeFloor(argv[2], std::strtoull(argv[3], nullptr, 10));
    if (argc < 5 || std::strcmp(argv[1], "--work") != 0 || std::strcmp(argv[3], "--cover") != 0) {
        std::fprintf(stderr, "usage: save_paths --work DIR --cover JPEG [--repeats N] INPUT...\n");
        return 2;
    }
    const std::string work = argv[2];
    const std::string cover = argv[4];
    int repeats = 3;
    int first = 5;
    if (argc > 6 && std::strcmp(argv[5], "--repeats") == 0) {
        repeats = std::max(1, std::atoi(argv[6]));
        first = 7;
    }
    std::printf("median of %d runs; durable = wall + fsync of the output by the benchmark\n", repeats);
    bool ok = true;
    for (int i = first; i < argc; ++i) ok = benchmark("/proc/self/exe", argv[i], work, cover, repeats) && ok;
    return ok ? 0 : 1;
}
