// How the cost of the library's calls grows with what they need. Through the
// thirteen exports, each case runs as its own process (so peak memory is the
// case's own) on a fresh, fsynced copy of its input:
//  - the standard edit (12 tags, a JPEG cover, 10 chapters) on each input,
//    its time as a ratio to the floor (one write of the bytes it wrote plus
//    one fsync, in its own process on the same file), bytes written, peak
//    memory;
//  - what ordering costs by itself, on the bytes of the edit made in place:
//    the floor with one to six flushes between pieces, and the writes,
//    flushes and cut of a save in two phases with none of the library's work;
//  - the edit of the videos (`moov` first: a rewrite; `moov` last: in
//    place) with a 5 MB PNG and 1,000 chapters, through the thirteen
//    exports and through libzelmp4 (the host holding the image): peak
//    memory beside the budget `moov` + 3 x cover + 8 MB;
//  - the edit of the first input with 10,000 chapters, through both: peak
//    memory;
//  - reading 1,000 chapters from the first input (the M4A) carrying the PNG
//    cover, beside reading its whole `moov`.
// Peak memory is shown as it comes and, for the big edit, also with glibc's
// mmap threshold held at its start value (see runChild).
// Several builds of the library can be compared in one run: each --worker
// names a build of this program, and every case runs under each of them.
// Run through bench/run-cost-bench.sh, which makes the inputs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ZelMp4Metadata.h"
#ifdef ZEL_BENCH_LIBZELMP4
#include "zelmp4/zelmp4.h"
#endif

#include "bench_files.h"

namespace {

using zel::bench::copyFlushed;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

uint64_t fileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

uint64_t readBe(const uint8_t* p, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

// Offset and size of the first top-level `moov`; size 0 when there is none.
struct MoovPlace {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t headerSize = 8;
};

MoovPlace findMoov(int fd, uint64_t length) {
    uint64_t pos = 0;
    while (pos + 8 <= length) {
        uint8_t header[16];
        if (pread(fd, header, sizeof header, off_t(pos)) < 8)
            break;
        uint64_t size = readBe(header, 4);
        uint64_t headerSize = 8;
        if (size == 1) {
            size = readBe(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = length - pos;
        }
        if (size < headerSize)
            break;
        if (std::memcmp(header + 4, "moov", 4) == 0)
            return {pos, size, headerSize};
        pos += size;
    }
    return {};
}

// Peak resident memory of this process since its exec, in KiB (VmHWM).
// ru_maxrss of a child would also count what the parent held at the fork.
uint64_t peakRssKbOfSelf() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// Prints the worker's one line of figures: milliseconds, a count (bytes
// written or items read), peak memory in KiB.
void report(double ms, uint64_t value) {
    std::printf("%.3f %llu %llu\n", ms, static_cast<unsigned long long>(value),
                static_cast<unsigned long long>(peakRssKbOfSelf()));
}

uint64_t writeBytesOfSelf() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "write_bytes:")
            return value;
    }
    return 0;
}

// ---- worker: one case, in this process; prints "ms written" ----

const char* const kTags[][2] = {
    {"name", "Benchmark Title \xE2\x80\x94 Part One"},
    {"artist", "The Benchmark Ensemble"},
    {"album_artist", "Various Benchmarkers"},
    {"album", "Large Files, Vol. 1"},
    {"group", "Throughput"},
    {"writer", "A. Composer"},
    {"comment", "Twelve items, a cover and chapters"},
    {"genre", "Ambient"},
    {"created", "2026-12-22"},
    {"tool", "zelmp4 bench"},
    {"tracknum", "3/12"},
    {"disk", "1/2"},
};

int runEdit(const char* path, const char* cover, int chapters, uint64_t durationMs) {
    const auto start = Clock::now();
    if (!createMp4MetadataEditor(path))
        return 1;
    for (const auto& tag : kTags) addMetadataTagtoMp4(tag[0], tag[1]);
    addArtCoverToMp4(cover);
    for (int i = 0; i < chapters; ++i) {
        const std::string title = "Chapter " + std::to_string(i + 1) + " \xE2\x80\x94 a title";
        addchaptersToMp4Ex(title.c_str(), int64_t(durationMs * uint64_t(i) / uint64_t(chapters)));
    }
    saveMp4Metadata();
    closeMp4MetadataEditor();
    report(msSince(start), writeBytesOfSelf());
    return 0;
}

#ifdef ZEL_BENCH_LIBZELMP4
// The same edit through libzelmp4: 12 items, the cover from the host's
// memory (read from the file first, as a host that has the image holds it),
// the chapters, one save.
int runApiEdit(const char* path, const char* cover, int chapters, uint64_t durationMs) {
    const char* const kItems[][2] = {
        {"\xC2\xA9"
         "nam",
         kTags[0][1]},
        {"\xC2\xA9"
         "ART",
         kTags[1][1]},
        {"aART", kTags[2][1]},
        {"\xC2\xA9"
         "alb",
         kTags[3][1]},
        {"\xC2\xA9"
         "grp",
         kTags[4][1]},
        {"\xC2\xA9"
         "wrt",
         kTags[5][1]},
        {"\xC2\xA9"
         "cmt",
         kTags[6][1]},
        {"\xC2\xA9"
         "gen",
         kTags[7][1]},
        {"\xC2\xA9"
         "day",
         kTags[8][1]},
        {"\xC2\xA9"
         "too",
         kTags[9][1]},
    };
    const auto start = Clock::now();
    // Read at its size: a buffer grown while reading would hold more than the image.
    std::vector<uint8_t> image(size_t(fileSize(cover)));
    {
        std::ifstream in(cover, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(image.data()), std::streamsize(image.size())))
            image.clear();
    }
    std::vector<std::string> titles;
    std::vector<const char*> titlePointers;
    std::vector<uint64_t> starts;
    titles.reserve(size_t(chapters));
    titlePointers.reserve(size_t(chapters));
    starts.reserve(size_t(chapters));
    for (int i = 0; i < chapters; ++i)
        titles.push_back("Chapter " + std::to_string(i + 1) + " \xE2\x80\x94 a title");
    for (int i = 0; i < chapters; ++i) {
        titlePointers.push_back(titles[size_t(i)].c_str());
        starts.push_back(durationMs * uint64_t(i) / uint64_t(chapters));
    }
    zelmp4_file* file = nullptr;
    if (image.empty() || zelmp4_open(path, ZELMP4_EDIT, nullptr, &file) != ZELMP4_OK)
        return 1;
    bool ok = true;
    for (const auto& item : kItems) ok = ok && zelmp4_set_text(file, item[0], item[1]) == ZELMP4_OK;
    ok = ok && zelmp4_set_pair(file, "trkn", 3, 12) == ZELMP4_OK &&
         zelmp4_set_pair(file, "disk", 1, 2) == ZELMP4_OK &&
         zelmp4_set_cover(file, image.data(), image.size(), 0) == ZELMP4_OK &&
         zelmp4_set_chapters(file, ZELMP4_CHAPTERS_ANY, titlePointers.data(), starts.data(), titles.size()) ==
             ZELMP4_OK &&
         zelmp4_save(file, nullptr) == ZELMP4_OK;
    zelmp4_free(file);
    if (!ok)
        return 1;
    report(msSince(start), writeBytesOfSelf());
    return 0;
}

#else
int runApiEdit(const char*, const char*, int, uint64_t) {
    return 2;  // built without libzelmp4
}
#endif

// One write of `bytes` bytes over the start of the file, then one fsync.
// With more flushes, the bytes go in that many pieces, each flushed before
// the next is written, as a save that orders its writes must: the first by
// fsync, the others by fdatasync (the size never changes).
int runFloor(const char* path, uint64_t bytes, int flushes = 1) {
    std::vector<char> buffer(bytes, 'x');
    const auto start = Clock::now();
    const int fd = open(path, O_WRONLY);
    if (fd < 0)
        return 1;
    bool ok = true;
    for (int i = 0; i < flushes && ok; ++i) {
        const uint64_t begin = bytes * uint64_t(i) / uint64_t(flushes);
        const uint64_t end = bytes * uint64_t(i + 1) / uint64_t(flushes);
        ok = pwrite(fd, buffer.data() + begin, end - begin, off_t(begin)) == ssize_t(end - begin) &&
             (i == 0 ? fsync(fd) : fdatasync(fd)) == 0;
    }
    close(fd);
    report(msSince(start), writeBytesOfSelf());
    return ok ? 0 : 1;
}

// The writes and flushes a save in two phases makes on a file whose `moov`
// is last, with nothing else: a hidden copy of `size` bytes past the new
// moov's final end, flushed; its header, flushed; the old moov retired,
// flushed; the final copy over the old place, flushed; its header, flushed;
// the temporary copy cut off, flushed. What the ordering costs on this
// machine, beside the library's whole edit.
int runTwoPhaseWrites(const char* path, uint64_t size) {
    std::vector<uint8_t> block(size, 'x');
    const auto start = Clock::now();
    const int fd = open(path, O_RDWR);
    if (fd < 0)
        return 1;
    const uint64_t end = fileSize(path);
    const MoovPlace moov = findMoov(fd, end);
    const uint64_t finalEnd = moov.offset + size;
    const uint64_t temp = std::max(end, finalEnd) + 8;
    auto put = [&](const uint8_t* bytes, uint64_t length, uint64_t at) {
        return pwrite(fd, bytes, length, off_t(at)) == ssize_t(length);
    };
    bool ok = moov.size != 0 && moov.offset + moov.size == end;
    ok = ok && put(block.data(), 8, std::max(end, finalEnd)) && put(block.data(), size, temp) &&
         fsync(fd) == 0;
    ok = ok && put(block.data(), 8, temp) && fdatasync(fd) == 0;
    ok = ok && put(block.data(), 4, moov.offset + 4) && fdatasync(fd) == 0;
    ok = ok && put(block.data() + 8, size - 8, moov.offset + 8) && put(block.data(), 8, finalEnd) &&
         fdatasync(fd) == 0;
    ok = ok && put(block.data(), 8, moov.offset) && fdatasync(fd) == 0;
    ok = ok && ftruncate(fd, off_t(finalEnd)) == 0 && fsync(fd) == 0;
    close(fd);
    report(msSince(start), writeBytesOfSelf());
    return ok ? 0 : 1;
}

int runChapterRead(const char* path, int repeats) {
    std::vector<double> times;
    int32_t count = 0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        if (!createMp4ChapterGetter() || parseChapter(path) != 0)
            return 1;
        count = mp4ChapterCount();
        uint64_t sum = 0;
        for (int32_t i = 0; i < count; ++i)
            sum += uint64_t(chapterDurationAtIndex(i)) + std::strlen(chapterTitleAtIndex(i));
        closeMp4ChapterGetter();
        times.push_back(msSince(start));
        if (sum == 0)
            return 1;
    }
    report(median(times), uint64_t(count));
    return 0;
}

// What a reader that takes the whole `moov` pays at least: finding it and
// reading it into memory.
int runMoovRead(const char* path, int repeats) {
    std::vector<double> times;
    uint64_t size = 0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        const int fd = open(path, O_RDONLY);
        if (fd < 0)
            return 1;
        const MoovPlace moov = findMoov(fd, fileSize(path));
        std::vector<uint8_t> bytes(moov.size);
        const bool ok = pread(fd, bytes.data(), bytes.size(), off_t(moov.offset)) == ssize_t(bytes.size());
        close(fd);
        times.push_back(msSince(start));
        if (!ok || moov.size == 0)
            return 1;
        size = moov.size;
    }
    report(median(times), size);
    return 0;
}

// ---- driver ----

struct Worker {
    std::string label;
    std::string binary;
};

struct Run {
    bool ok = false;
    double ms = 0;
    uint64_t value = 0;  // bytes written, or the case's count
    uint64_t peakRssKb = 0;
};

// Runs a worker case as a child process, reading its one line of figures.
// fixedMmapThreshold keeps glibc from raising its mmap threshold after a
// big block is freed (it starts at 128 KiB and follows the largest block
// freed so far), which otherwise leaves blocks freed later resident in the
// heap: the peak then shows what the library holds rather than the
// allocator's policy.
Run runChild(const std::vector<std::string>& argv, bool fixedMmapThreshold = false) {
    Run run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (fixedMmapThreshold)
            setenv("MALLOC_MMAP_THRESHOLD_", "131072", 1);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    unsigned long long value = 0, peak = 0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
             std::sscanf(text.c_str(), "%lf %llu %llu", &run.ms, &value, &peak) == 3;
    run.value = value;
    run.peakRssKb = peak;
    return run;
}

// The median time of `runs` runs of a worker case, each on a fresh synced
// copy of `input` at `scratch`; negative when none ran.
double medianOnFreshCopies(const std::string& input, const std::string& scratch, int runs,
                           const std::vector<std::string>& argv) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        if (!copyFlushed(input, scratch))
            continue;
        const Run run = runChild(argv);
        if (run.ok)
            times.push_back(run.ms);
    }
    return times.empty() ? -1 : median(times);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Duration in ms that the chapters spread over: the input's length is not
// needed exactly, only that the starts stay inside it for every input.
constexpr uint64_t kChapterSpanMs = 50 * 60 * 1000;

struct EditFigures {
    bool ok = false;
    double ms = 0, floorMs = 0;
    uint64_t written = 0, peakKb = 0, fixedThresholdPeakKb = 0;
};

EditFigures measureEdit(const Worker& worker, const std::string& input, const std::string& scratch,
                        const std::string& cover, int chapters, int repeats, const char* mode = "edit") {
    std::vector<double> times, floors, written, peaks, fixedPeaks;
    for (int r = 0; r < repeats; ++r) {
        if (!copyFlushed(input, scratch))
            return {};
        Run edit = runChild({worker.binary, "--run", mode, scratch, cover, std::to_string(chapters),
                             std::to_string(kChapterSpanMs)});
        if (!edit.ok)
            return {};
        if (!copyFlushed(input, scratch))
            return {};
        Run floor = runChild({worker.binary, "--run", "floor", scratch, std::to_string(edit.value)});
        if (!floor.ok)
            return {};
        if (!copyFlushed(input, scratch))
            return {};
        Run fixedThreshold = runChild({worker.binary, "--run", mode, scratch, cover, std::to_string(chapters),
                                       std::to_string(kChapterSpanMs)},
                                      true);
        if (!fixedThreshold.ok)
            return {};
        fixedPeaks.push_back(double(fixedThreshold.peakRssKb));
        times.push_back(edit.ms);
        floors.push_back(floor.ms);
        written.push_back(double(edit.value));
        peaks.push_back(double(edit.peakRssKb));
    }
    return {true,
            median(times),
            median(floors),
            uint64_t(median(written)),
            uint64_t(median(peaks)),
            uint64_t(median(fixedPeaks))};
}

int drive(int argc, char** argv) {
    std::string work = "bench/work-cost", jpeg, png;
    int repeats = 3;
    std::vector<Worker> workers;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--work" && i + 1 < argc) {
            work = argv[++i];
        } else if (arg == "--repeats" && i + 1 < argc) {
            repeats = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--jpeg" && i + 1 < argc) {
            jpeg = argv[++i];
        } else if (arg == "--png" && i + 1 < argc) {
            png = argv[++i];
        } else if (arg == "--worker" && i + 1 < argc) {
            const std::string spec = argv[++i];
            const size_t eq = spec.find('=');
            workers.push_back({spec.substr(0, eq), spec.substr(eq + 1)});
        } else {
            inputs.push_back(arg);
        }
    }
    if (workers.empty() || inputs.empty() || jpeg.empty() || png.empty()) {
        std::fprintf(stderr,
                     "usage: cost_bench --worker LABEL=BINARY... --jpeg J --png P [--work DIR] [--repeats N] "
                     "INPUT...\n");
        return 2;
    }
    const std::string scratch = work + "/scratch.mp4";

    std::printf("standard edit: 12 tags, a %llu-byte JPEG, 10 chapters; median of %d\n",
                static_cast<unsigned long long>(fileSize(jpeg)), repeats);
    std::printf("%-24s %-6s %10s %10s %7s %12s %10s\n", "input", "build", "edit ms", "floor ms", "ratio",
                "written", "peak MB");
    // The input whose standard edit wrote least: one edited in place.
    std::string inPlace;
    uint64_t inPlaceBytes = UINT64_MAX;
    for (const std::string& input : inputs) {
        for (const Worker& worker : workers) {
            EditFigures f = measureEdit(worker, input, scratch, jpeg, 10, repeats);
            if (!f.ok) {
                std::printf("%-24s %-6s failed\n", baseName(input).c_str(), worker.label.c_str());
                continue;
            }
            if (&worker == &workers.back() && f.written < inPlaceBytes) {
                inPlace = input;
                inPlaceBytes = f.written;
            }
            std::printf("%-24s %-6s %10.1f %10.1f %7.2f %12llu %10.1f\n", baseName(input).c_str(),
                        worker.label.c_str(), f.ms, f.floorMs, f.ms / f.floorMs,
                        static_cast<unsigned long long>(f.written), double(f.peakKb) / 1024);
        }
    }

    // What ordering costs by itself: the bytes of the standard edit made in
    // place written with one to six flushes between them, and no other work.
    // A save in two phases orders five steps (each copy's body before its
    // header, that header before the next step, and the cut) and flushes six
    // times.
    if (!inPlace.empty()) {
        std::printf("\nthe floor with more flushes: %llu bytes (the standard edit of %s); median of %d\n",
                    static_cast<unsigned long long>(inPlaceBytes), baseName(inPlace).c_str(), 3 * repeats);
        std::printf("%-8s %10s %14s\n", "flushes", "ms", "/ one flush");
        double one = 0;
        for (int flushes = 1; flushes <= 6; ++flushes) {
            const double ms = medianOnFreshCopies(inPlace, scratch, 3 * repeats,
                                                  {workers.back().binary, "--run", "floor", scratch,
                                                   std::to_string(inPlaceBytes), std::to_string(flushes)});
            if (ms < 0)
                continue;
            if (flushes == 1)
                one = ms;
            std::printf("%-8d %10.2f %14.2f\n", flushes, ms, one > 0 ? ms / one : 0.0);
        }
        // The two copies of a save in two phases are each about half of what it wrote.
        const double ms = medianOnFreshCopies(
            inPlace, scratch, 3 * repeats,
            {workers.back().binary, "--run", "two-phase-writes", scratch, std::to_string(inPlaceBytes / 2)});
        if (ms >= 0)
            std::printf(
                "a save in two phases, its writes, flushes and cut alone: %.2f ms, %.2f x one flush\n", ms,
                one > 0 ? ms / one : 0.0);
    }

    // The big edit, on each video (the inputs named .mp4); each budget
    // counts that input's `moov`.
    const uint64_t coverBytes = fileSize(png);
    for (const std::string& video : inputs) {
        if (video.size() < 4 || video.compare(video.size() - 4, 4, ".mp4") != 0)
            continue;
        const int fd = open(video.c_str(), O_RDONLY);
        const uint64_t moovBytes = fd >= 0 ? findMoov(fd, fileSize(video)).size : 0;
        if (fd >= 0)
            close(fd);
        const double budgetMb = double(moovBytes + 3 * coverBytes) / (1 << 20) + 8;
        std::printf("\nbig edit of %s: 12 tags, a %.2f MB PNG, 1000 chapters; moov %.2f MB, budget %.1f MB\n",
                    baseName(video).c_str(), double(coverBytes) / (1 << 20), double(moovBytes) / (1 << 20),
                    budgetMb);
        std::printf("%-10s %10s %10s %7s %12s %10s %10s %12s %10s\n", "build", "edit ms", "floor ms", "ratio",
                    "written", "peak MB", "/ budget", "fixed-th. MB", "/ budget");
        for (const char* mode : {"edit", "api-edit"}) {
            for (const Worker& worker : workers) {
                const std::string label = worker.label + (mode[0] == 'a' ? " api" : "");
                EditFigures f = measureEdit(worker, video, scratch, png, 1000, repeats, mode);
                if (!f.ok) {
                    std::printf("%-10s failed\n", label.c_str());
                    continue;
                }
                const double peakMb = double(f.peakKb) / 1024;
                const double fixedMb = double(f.fixedThresholdPeakKb) / 1024;
                std::printf("%-10s %10.1f %10.1f %7.2f %12llu %10.1f %10.2f %12.1f %10.2f\n", label.c_str(),
                            f.ms, f.floorMs, f.ms / f.floorMs, static_cast<unsigned long long>(f.written),
                            peakMb, peakMb / budgetMb, fixedMb, fixedMb / budgetMb);
            }
        }
    }

    // A long chapter list: the records handed to the container layer are
    // 1 KiB each, so the list itself is most of the peak.
    std::printf("\nedit of %s with 10000 chapters (12 tags, the JPEG): peak memory\n",
                baseName(inputs.front()).c_str());
    std::printf("%-10s %10s %10s %12s\n", "build", "edit ms", "peak MB", "fixed-th. MB");
    for (const char* mode : {"edit", "api-edit"}) {
        for (const Worker& worker : workers) {
            const std::string label = worker.label + (mode[0] == 'a' ? " api" : "");
            EditFigures f = measureEdit(worker, inputs.front(), scratch, jpeg, 10000, repeats, mode);
            if (!f.ok) {
                std::printf("%-10s failed\n", label.c_str());
                continue;
            }
            std::printf("%-10s %10.1f %10.1f %12.1f\n", label.c_str(), f.ms, double(f.peakKb) / 1024,
                        double(f.fixedThresholdPeakKb) / 1024);
        }
    }

    // Chapter reading, on the first input with the PNG and 1000 chapters
    // written once by the first build; every build then reads the same file.
    const std::string audio = work + "/chapters-and-png.m4a";
    if (!copyFlushed(inputs.front(), audio))
        return 1;
    if (!runChild(
             {workers.front().binary, "--run", "edit", audio, png, "1000", std::to_string(kChapterSpanMs)})
             .ok) {
        std::printf("could not prepare %s\n", audio.c_str());
        return 1;
    }
    const int readRepeats = 21 * repeats;
    std::printf("\nreading 1000 chapters from %s (%.1f MB, a %.2f MB PNG); median of %d reads\n",
                baseName(inputs.front()).c_str(), double(fileSize(audio)) / (1 << 20),
                double(coverBytes) / (1 << 20), readRepeats);
    std::printf("%-6s %12s %8s %10s %12s %10s %10s\n", "build", "chapters ms", "count", "peak MB",
                "moov read ms", "moov MB", "/ first");
    double first = 0;
    for (const Worker& worker : workers) {
        Run chapters = runChild({worker.binary, "--run", "chapters", audio, std::to_string(readRepeats)});
        Run moov = runChild({worker.binary, "--run", "moov", audio, std::to_string(readRepeats)});
        if (!chapters.ok || !moov.ok) {
            std::printf("%-6s failed\n", worker.label.c_str());
            continue;
        }
        if (first == 0)
            first = chapters.ms;
        std::printf("%-6s %12.3f %8llu %10.1f %12.3f %10.2f %10.2f\n", worker.label.c_str(), chapters.ms,
                    static_cast<unsigned long long>(chapters.value), double(chapters.peakRssKb) / 1024,
                    moov.ms, double(moov.value) / (1 << 20), chapters.ms / first);
    }
    unlink(scratch.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--run") == 0) {
        const std::string mode = argv[2];
        if (mode == "edit" && argc == 7)
            return runEdit(argv[3], argv[4], std::atoi(argv[5]), std::strtoull(argv[6], nullptr, 10));
        if (mode == "api-edit" && argc == 7)
            return runApiEdit(argv[3], argv[4], std::atoi(argv[5]), std::strtoull(argv[6], nullptr, 10));
        if (mode == "floor" && argc == 5)
            return runFloor(argv[3], std::strtoull(argv[4], nullptr, 10));
        if (mode == "floor" && argc == 6)
            return runFloor(argv[3], std::strtoull(argv[4], nullptr, 10), std::atoi(argv[5]));
        if (mode == "two-phase-writes" && argc == 5)
            return runTwoPhaseWrites(argv[3], std::strtoull(argv[4], nullptr, 10));
        if (mode == "chapters" && argc == 5)
            return runChapterRead(argv[3], std::atoi(argv[4]));
        if (mode == "moov" && argc == 5)
            return runMoovRead(argv[3], std::atoi(argv[4]));
        return 2;
    }
    return drive(argc, argv);
}
