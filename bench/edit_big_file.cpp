// Edits 10 text items and a cover of a large video file through the
// container layer and compares, in the same run, with ffmpeg (-c copy into a
// new file), AtomicParsley (--overWrite) and the floor: writing and fsyncing
// one buffer the size of the new `moov`. Each method runs as its own process
// on a fresh, fsynced copy of the input; the table shows the median of the
// repeats. Run through bench/run-bench.sh, which makes the inputs.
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

// Each row gives one value in the three forms the methods need: an ffmpeg metadata key, an
// AtomicParsley flag and a setter of the layer. All three methods loop over the same table, so a
// new row changes every edit alike.
struct Item {
    const char* ffmpegKey;
    const char* atomicParsleyFlag;
    bool (*set)(const MP4Tags*, const char*);
    const char* value;
};

// The title must stay first, because layerShowsTheEdit compares the stored name with
// kItems[0].value. The space after \x94 ends the hex escape; a hex digit there would be read as
// part of it.
const Item kItems[] = {
    {"title", "--title", MP4TagsSetName, "Benchmark Title \xE2\x80\x94 Part One"},
    {"artist", "--artist", MP4TagsSetArtist, "The Benchmark Ensemble"},
    {"album_artist", "--albumArtist", MP4TagsSetAlbumArtist, "Various Benchmarkers"},
    {"album", "--album", MP4TagsSetAlbum, "Large Files, Vol. 1"},
    {"grouping", "--grouping", MP4TagsSetGrouping, "Throughput"},
    {"composer", "--composer", MP4TagsSetComposer, "A. Composer"},
    {"comment", "--comment", MP4TagsSetComments, "Ten text items and a 300 KB cover"},
    {"genre", "--genre", MP4TagsSetGenre, "Ambient"},
    {"date", "--year", MP4TagsSetReleaseDate, "2026-12-22"},
    {"encoder", "--encodingTool", MP4TagsSetEncodingTool, "zelmp4 bench"},
};

// The edit itself, as a host would make it; runs in its own process.
int editThroughLayer(const std::string& path, const std::string& coverPath) {
    std::vector<uint8_t> cover = readWholeFile(coverPath);
    MP4FileHandle file = MP4Modify(path.c_str(), 0);
    if (file == MP4_INVALID_FILE_HANDLE || cover.empty()) {
        return 1;
    }
    const MP4Tags* tags = MP4TagsAlloc();
    bool ok = MP4TagsFetch(tags, file);
    for (const Item& item : kItems) {
        // The setter stands before `&& ok` so that it runs even after an earlier failure, while
        // one false result still sticks until the exit code.
        ok = item.set(tags, item.value) && ok;
    }
    // The artwork struct only points into `cover`, so the vector must stay alive and unchanged
    // while the call below uses it.
    MP4TagArtwork artwork = {cover.data(), static_cast<uint32_t>(cover.size()), MP4_ART_JPEG};
    ok = MP4TagsAddArtwork(tags, &artwork) && ok;
    ok = MP4TagsStore(tags, file) && ok;
    MP4TagsFree(tags);
    MP4Close(file, 0);
    // The exit code reports the tag calls only. What the file holds after the close is checked by
    // the parent, which reopens it in layerShowsTheEdit.
    return ok ? 0 : 1;
}

struct TopLevelLayout {
    uint64_t moovSize = 0;   // of the first `moov`; 0 if none
    bool moovFirst = false;  // that `moov` comes before every `mdat`
};

// Walks the top-level box headers (8 bytes, or 16 with a 64-bit size).
TopLevelLayout scanTopLevel(const std::string& path) {
    TopLevelLayout layout;
    std::ifstream in(path, std::ios::binary);
    uint8_t header[16];
    uint64_t offset = 0;
    bool seenMdat = false;
    // Each turn seeks straight to the next header, so the cost depends on the number of boxes and
    // not on the size of the media. A file that can't be opened, or an offset at or past the end,
    // ends the loop.
    while (in.seekg(static_cast<std::streamoff>(offset)) && in.read(reinterpret_cast<char*>(header), 8)) {
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i) {
            // Box sizes are big-endian and include the header: bytes 00 00 01 20 give 288, so the
            // next box starts 288 bytes after this one.
            size = size << 8 | header[i];
        }
        // A 32-bit size of 1 means the real size follows the type as 64 bits, as an `mdat` above 4
        // GB needs.
        if (size == 1 && in.read(reinterpret_cast<char*>(header + 8), 8)) {
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = size << 8 | header[i];
            }
        }
        if (std::memcmp(header + 4, "moov", 4) == 0) {
            layout.moovSize = size;
            // With ftyp, moov, mdat this gives true; with ftyp, mdat, moov the flag is already set
            // and it gives false.
            layout.moovFirst = !seenMdat;
            break;
        }
        seenMdat = seenMdat || std::memcmp(header + 4, "mdat", 4) == 0;
        // No valid step is shorter than the 8-byte header. A size of 0, which means the box runs
        // to the end of the file, would leave the offset where it is and loop forever.
        if (size < 8) {
            break;
        }
        offset += size;
    }
    return layout;
}

// Spot-checks the saved file through a fresh read-only open: the title text and the byte size of
// the last artwork. The other nine texts and the picture's content are not compared.
bool layerShowsTheEdit(const std::string& path, uint64_t coverSize) {
    MP4FileHandle file = MP4Read(path.c_str());
    if (file == MP4_INVALID_FILE_HANDLE) {
        return false;
    }
    const MP4Tags* tags = MP4TagsAlloc();
    // The order of the tests matters: the name is checked for null before strcmp, and the count
    // before `artworkCount - 1` is used as an index. The last artwork is taken because the edit
    // adds its cover without removing existing ones.
    bool ok = MP4TagsFetch(tags, file) && tags->name != nullptr &&
              std::strcmp(tags->name, kItems[0].value) == 0 && tags->artworkCount >= 1 &&
              tags->artwork[tags->artworkCount - 1].size == coverSize;
    MP4TagsFree(tags);
    MP4Close(file, 0);
    return ok;
}

std::vector<std::string> ffmpegCommand(const std::string& input, const std::string& cover,
                                       const std::string& output, bool moovFirst) {
    // The arguments go to execvp without a shell, so spaces in paths and values need no quoting.
    // Video streams are counted from 0, so `v:1` is the cover when the input has one video stream.
    std::vector<std::string> argv = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-nostdin",
                                     "-y",
                                     "-i",
                                     input,
                                     "-i",
                                     cover,
                                     "-map",
                                     "0",
                                     "-map",
                                     "1",
                                     "-c",
                                     "copy",
                                     "-disposition:v:1",
                                     "attached_pic"};
    for (const Item& item : kItems) {
        argv.push_back("-metadata");
        argv.push_back(std::string(item.ffmpegKey) + "=" + item.value);
    }
    // ffmpeg puts the `moov` last by default; faststart moves it to the front in a second pass, so
    // the output keeps the input's layout.
    if (moovFirst) {
        argv.push_back("-movflags");
        argv.push_back("+faststart");
    }
    argv.push_back(output);
    return argv;
}

std::vector<std::string> atomicParsleyCommand(const std::string& file, const std::string& cover) {
    std::vector<std::string> argv = {"AtomicParsley", file};
    for (const Item& item : kItems) {
        argv.push_back(item.atomicParsleyFlag);
        argv.push_back(item.value);
    }
    // With --overWrite the tool replaces the file it was given, so the caller must pass a
    // disposable copy.
    argv.insert(argv.end(), {"--artwork", cover, "--overWrite"});
    return argv;
}

struct Row {
    std::string method;
    std::vector<Measurement> runs;
};

template <typename Field>
double median(const std::vector<Measurement>& runs, Field field) {
    std::vector<double> values;
    for (const Measurement& run : runs) {
        values.push_back(field(run));
    }
    std::sort(values.begin(), values.end());
    // An odd count gives the middle value, an even count the upper of the two middle ones: 30, 9,
    // 12 sort to 9, 12, 30 and give 12, while four runs give the third.
    return values.empty() ? 0 : values[values.size() / 2];
}

double durableMs(const Measurement& m) {
    return m.wallMs + m.syncMs;
}
double writtenMb(const Measurement& m) {
    return m.writeBytes / 1e6;
}
// Linux reports ru_maxrss in units of 1024 bytes, so 51200 prints as 50.0. Written bytes use
// decimal megabytes instead.
double peakRssMb(const Measurement& m) {
    return m.peakRssKb / 1024.0;
}

void printTable(const std::string& input, uint64_t inputSize, uint64_t moovSize,
                const std::vector<Row>& rows) {
    std::printf("\n%s: %.1f MB, new moov %.1f KB\n", input.c_str(), inputSize / 1e6, moovSize / 1e3);
    std::printf("  %-24s %10s %10s %12s %12s %12s\n", "method", "wall ms", "+fsync ms", "durable ms",
                "written MB", "peak RSS MB");
    for (const Row& row : rows) {
        // Each column takes its own median, so durable need not equal wall plus fsync. Walls 10,
        // 20, 30 with fsyncs 5, 1, 3 show 20 and 3, but durable 21.
        std::printf("  %-24s %10.1f %10.1f %12.1f %12.2f %12.1f\n", row.method.c_str(),
                    median(row.runs, [](const Measurement& m) { return m.wallMs; }),
                    median(row.runs, [](const Measurement& m) { return m.syncMs; }),
                    median(row.runs, durableMs), median(row.runs, writtenMb), median(row.runs, peakRssMb));
    }
    const Row& ours = rows.front();
    for (size_t i = 1; i < rows.size(); ++i) {
        // A ratio below 1 means the layer used less: 50 ms against 200 ms prints 0.250. The
        // written divisor is held to at least 1e-6 MB, one byte, so a method with no counted
        // writes can't cause a division by zero.
        std::printf("  ours / %-17s durable time %8.3f   wall time %8.3f   written %8.4f   peak RSS %6.2f\n",
                    rows[i].method.c_str(), median(ours.runs, durableMs) / median(rows[i].runs, durableMs),
                    median(ours.runs, [](const Measurement& m) { return m.wallMs; }) /
                        median(rows[i].runs, [](const Measurement& m) { return m.wallMs; }),
                    median(ours.runs, writtenMb) / std::max(median(rows[i].runs, writtenMb), 1e-6),
                    median(ours.runs, peakRssMb) / median(rows[i].runs, peakRssMb));
    }
}

bool benchmarkInput(const std::string& self, const std::string& input, const std::string& work,
                    const std::string& cover, int repeats) {
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    const std::string base = input.substr(input.find_last_of('/') + 1);
    const std::string edited = work + "/edit-" + base;
    const std::string ffmpegOut = work + "/ffmpeg-" + base;
    const std::string floorOut = work + "/floor-" + base + ".bin";
    const bool moovFirst = scanTopLevel(input).moovFirst;
    struct stat info {};
    stat(input.c_str(), &info);
    const uint64_t coverSize = readWholeFile(cover).size();

    // The order is fixed: the loop below fills rows by index, and printTable takes the first as
    // the one to compare with the others.
    std::vector<Row> rows = {
        {"zelmp4 layer", {}}, {"floor", {}}, {"ffmpeg -c copy", {}}, {"AtomicParsley", {}}};
    uint64_t moovSize = 0;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        if (!copyFlushed(input, edited)) {
            std::fprintf(stderr, "cannot copy %s to %s\n", input.c_str(), edited.c_str());
            return false;
        }
        rows[0].runs.push_back(runMeasured({self, "--edit-through-layer", edited, cover}, edited));
        if (!rows[0].runs.back().ok || !layerShowsTheEdit(edited, coverSize)) {
            std::fprintf(stderr, "the layer's edit of %s failed\n", input.c_str());
            return false;
        }
        // Read before the second copy overwrites the edited file. The floor needs this size, and
        // the table shows the one from the last repeat.
        moovSize = scanTopLevel(edited).moovSize;

        // The empty sync path leaves syncMs at 0, so the floor's durable time is its wall time
        // alone.
        rows[1].runs.push_back(runMeasured({self, "--write-floor", floorOut, std::to_string(moovSize)}, ""));

        rows[2].runs.push_back(runMeasured(ffmpegCommand(input, cover, ffmpegOut, moovFirst), ffmpegOut));
        unlink(ffmpegOut.c_str());

        // The layer has changed the working copy, so AtomicParsley gets a new one and starts from
        // the same input.
        if (!copyFlushed(input, edited)) {
            return false;
        }
        rows[3].runs.push_back(runMeasured(atomicParsleyCommand(edited, cover), edited));
        for (const Row& row : rows) {
            // A tool that isn't installed ends here too: the child exits with 127 and its run is
            // not ok.
            if (!row.runs.back().ok) {
                std::fprintf(stderr, "%s failed on %s\n", row.method.c_str(), input.c_str());
                return false;
            }
        }
    }
    unlink(edited.c_str());
    unlink(floorOut.c_str());
    printTable(base + (moovFirst ? " (moov first)" : " (moov last)"), static_cast<uint64_t>(info.st_size),
               moovSize, rows);
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: edit_big_file --work DIR --cover JPEG [--repeats N] INPUT.mp4...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark starts itself again in these two modes. They must be tested before the option
    // loop, which would answer them with the usage text.
    if (argc == 4 && std::strcmp(argv[1], "--edit-through-layer") == 0) {
        return editThroughLayer(argv[2], argv[3]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--write-floor") == 0) {
        return writeFloor(argv[2], std::strtoull(argv[3], nullptr, 10));
    }
    std::string work, cover;
    int repeats = 3;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value fails the `i + 1` test and falls through to the
        // `--` branch, which prints the usage.
        if (arg == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (arg == "--cover" && i + 1 < argc) {
            cover = argv[++i];
        } else if (arg == "--repeats" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number; the lower bound of 1 ensures there is a
            // run to take a median of.
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            inputs.push_back(arg);
        }
    }
    if (work.empty() || cover.empty() || inputs.empty()) {
        return usage();
    }
    std::printf("median of %d runs; durable = wall + fsync of the output by the benchmark\n", repeats);
    // The link is resolved in the forked child, which still runs this same program, so it works
    // however the benchmark was started.
    const std::string self = "/proc/self/exe";
    bool ok = true;
    for (const std::string& input : inputs) {
        // The call comes before `&& ok`, so one failed input doesn't stop the ones after it.
        ok = benchmarkInput(self, input, work, cover, repeats) && ok;
    }
    return ok ? 0 : 1;
}
