// What an in-place save costs beyond its own writes and flushes. For each
// input pair (the same streams with `moov` last and in front), the edits a
// user makes again and again, each as its own process on a fresh, fsynced
// copy, through the thirteen exports:
//  - moov last, first edit: the standard edit (12 tags, a JPEG cover, 10
//    chapters) of the file as it came;
//  - moov last, later edit: the standard edit again, every value changed
//    but no size, on the file the first edit left;
//  - faststart, later edit: the same on a faststart file after its first
//    edit made room (the padding behind `moov`);
//  - faststart, title: only the title changed, on that file; beside it
//    AtomicParsley's in-place title edit into its own padding (on the same
//    file once AtomicParsley has padded it), alone and followed by an fsync.
// Each edit is set against its ordered floor: the same writes, flushes and
// cut, recorded with strace from that edit and replayed by plain calls on a
// fresh copy (write_replay.h). Times are shown inside the process (open to
// close of the edit, first to last call of the replay) and for the whole
// process; read and written are the process's rchar and wchar, faults its
// page faults, peak its VmHWM (AtomicParsley: ru_maxrss).
// Several builds can be compared in one run: each --worker names a build of
// this program; the first prepares the inputs every build then edits.
// Run through bench/run-inplace-bench.sh, which makes the inputs.
#include <sys/stat.h>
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

#include "bench_files.h"
#include "process_meter.h"
#include "write_replay.h"

namespace {

using zel::bench::copyFlushed;
using zel::bench::FileOp;
using zel::bench::Measurement;
using zel::bench::runMeasured;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

uint64_t peakRssKbOfSelf() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoull(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// The worker's one line: milliseconds inside the process, peak KiB.
int report(Clock::time_point start, bool ok) {
    const double ms = msSince(start);
    std::printf("%.3f %llu\n", ms, static_cast<unsigned long long>(peakRssKbOfSelf()));
    return ok ? 0 : 1;
}

// ---- worker: one edit in this process ----

const char* const kTagKeys[] = {"name",    "artist", "album_artist", "album", "group",    "writer",
                                "comment", "genre",  "created",      "tool",  "tracknum", "disk"};

// The value of tag `key` in variant `variant`: every variant has the same
// length, so a later edit changes bytes but no size.
std::string tagValue(const std::string& key, int variant) {
    char value[96];
    if (key == "created")
        std::snprintf(value, sizeof value, "2026-12-%02d", 10 + variant % 10);
    else if (key == "tracknum")
        std::snprintf(value, sizeof value, "%d/12", 1 + variant % 9);
    else if (key == "disk")
        std::snprintf(value, sizeof value, "%d/2", 1 + variant % 2);
    else
        std::snprintf(value, sizeof value, "Benchmark %s \xE2\x80\x94 variant %04d", key.c_str(),
                      variant % 10000);
    return value;
}

// Duration in ms that the chapters spread over: inside every input.
constexpr int64_t kChapterSpanMs = 50 * 60 * 1000;

int runStandardEdit(const char* path, const char* cover, int variant) {
    const auto start = Clock::now();
    if (!createMp4MetadataEditor(path))
        return report(start, false);
    for (const char* key : kTagKeys) addMetadataTagtoMp4(key, tagValue(key, variant).c_str());
    addArtCoverToMp4(cover);
    const int chapters = 10;
    for (int i = 0; i < chapters; ++i) {
        char title[64];
        std::snprintf(title, sizeof title, "Chapter %02d \xE2\x80\x94 variant %04d", i + 1, variant % 10000);
        addchaptersToMp4Ex(title, kChapterSpanMs * i / chapters);
    }
    saveMp4Metadata();
    closeMp4MetadataEditor();
    return report(start, true);
}

int runTitleEdit(const char* path, int variant) {
    const auto start = Clock::now();
    if (!createMp4MetadataEditor(path))
        return report(start, false);
    addMetadataTagtoMp4("name", tagValue("name", variant).c_str());
    saveMp4Metadata();
    closeMp4MetadataEditor();
    return report(start, true);
}

int runReplay(const char* path, const char* opsFile) {
    const std::vector<FileOp> ops = zel::bench::loadOps(opsFile);
    uint64_t largest = 0;
    for (const FileOp& op : ops) largest = std::max(largest, op.size);
    std::vector<uint8_t> data(largest, 'x');
    const auto start = Clock::now();
    return report(start, !ops.empty() && zel::bench::replayOps(path, ops, data.data()));
}

// ---- driver ----

struct Worker {
    std::string label, binary;
};

// A variant of the cover: one byte inside the image data changed.
std::string coverVariant(const std::string& cover, const std::string& work, int variant) {
    const std::string path = work + "/cover-" + std::to_string(variant) + ".jpg";
    std::vector<uint8_t> bytes = zel::bench::readWholeFile(cover);
    if (bytes.size() < 4)
        return cover;
    bytes[bytes.size() - 3] = uint8_t(variant);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

uint64_t inodeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The medians of one method's runs.
struct Figures {
    std::vector<double> inside, process, read, written, faults, peakKb;
    bool failed = false, rewrote = false;

    void add(const Measurement& m, const std::string& line, bool ownPeak) {
        double ms = 0;
        unsigned long long peak = 0;
        const bool parsed = std::sscanf(line.c_str(), "%lf %llu", &ms, &peak) == 2;
        failed = failed || !m.ok || (ownPeak && !parsed);
        inside.push_back(ms);
        process.push_back(m.wallMs + m.syncMs);
        read.push_back(double(m.readChars));
        written.push_back(double(m.writeChars));
        faults.push_back(double(m.pageFaults));
        peakKb.push_back(ownPeak ? double(peak) : double(m.peakRssKb));
    }
};

struct Case {
    std::string name, input;
    std::vector<std::string> argsAfterFile;  // the worker's arguments after the scratch path
};

struct Run {
    const std::string& scratch;
    const std::string& work;
    int repeats;
};

// Records the edit's file calls once, for its floor; false without strace.
bool recordFloor(const Worker& worker, const Case& c, const Run& run, const std::string& opsFile,
                 zel::bench::OpCounts& counts) {
    const std::string log = run.work + "/trace.log";
    if (!copyFlushed(c.input, run.scratch))
        return false;
    std::vector<std::string> argv = zel::bench::traceCommand(log);
    for (const std::string& arg : {worker.binary, std::string("--run"), c.argsAfterFile[0], run.scratch})
        argv.push_back(arg);
    argv.insert(argv.end(), c.argsAfterFile.begin() + 1, c.argsAfterFile.end());
    if (!runMeasured(argv, "").ok)
        return false;
    const std::vector<FileOp> ops = zel::bench::parseTrace(log, run.scratch);
    unlink(log.c_str());
    counts = zel::bench::countOps(ops);
    return !ops.empty() && zel::bench::saveOps(ops, opsFile);
}

void printHeader() {
    std::printf("%-30s %-6s %8s %8s %6s %9s %9s %6s %9s %9s %7s %7s %9s\n", "case", "build", "edit ms",
                "floor ms", "ratio", "proc ms", "floor pr.", "ratio", "read KB", "wrote KB", "faults",
                "peak MB", "wr/flush");
}

void measureCase(const std::vector<Worker>& workers, const Case& c, const Run& run) {
    struct PerWorker {
        Figures edit, floor;
        zel::bench::OpCounts counts;
        bool hasFloor = false;
        std::string ops;
    };
    std::vector<PerWorker> per(workers.size());
    for (size_t w = 0; w < workers.size(); ++w) {
        per[w].ops = run.work + "/ops-" + std::to_string(w) + ".txt";
        per[w].hasFloor = recordFloor(workers[w], c, run, per[w].ops, per[w].counts);
    }
    // Workers alternate within each repeat, so a drift of the machine falls
    // on all of them alike.
    for (int r = 0; r < run.repeats; ++r) {
        for (size_t w = 0; w < workers.size(); ++w) {
            std::vector<std::string> argv = {workers[w].binary, "--run", c.argsAfterFile[0], run.scratch};
            argv.insert(argv.end(), c.argsAfterFile.begin() + 1, c.argsAfterFile.end());
            std::string line;
            if (!copyFlushed(c.input, run.scratch))
                return;
            const uint64_t inode = inodeOf(run.scratch);
            per[w].edit.add(runMeasured(argv, "", &line), line, true);
            per[w].edit.rewrote = per[w].edit.rewrote || inodeOf(run.scratch) != inode;
            if (!per[w].hasFloor || !copyFlushed(c.input, run.scratch))
                continue;
            line.clear();
            per[w].floor.add(
                runMeasured({workers[w].binary, "--run", "replay", run.scratch, per[w].ops}, "", &line), line,
                true);
        }
    }
    for (size_t w = 0; w < workers.size(); ++w) {
        const Figures& e = per[w].edit;
        const Figures& f = per[w].floor;
        if (e.failed) {
            std::printf("%-30s %-6s failed\n", c.name.c_str(), workers[w].label.c_str());
            continue;
        }
        const double floorIn = per[w].hasFloor ? median(f.inside) : 0;
        const double floorProc = per[w].hasFloor ? median(f.process) : 0;
        std::printf("%-30s %-6s %8.2f %8.2f %6.2f %9.2f %9.2f %6.2f %9.1f %9.1f %7.0f %7.1f %4llu/%-4llu%s\n",
                    c.name.c_str(), workers[w].label.c_str(), median(e.inside), floorIn,
                    floorIn > 0 ? median(e.inside) / floorIn : 0.0, median(e.process), floorProc,
                    floorProc > 0 ? median(e.process) / floorProc : 0.0, median(e.read) / 1e3,
                    median(e.written) / 1e3, median(e.faults), median(e.peakKb) / 1024,
                    static_cast<unsigned long long>(per[w].counts.writes),
                    static_cast<unsigned long long>(per[w].counts.flushes), e.rewrote ? " (rewrote!)" : "");
        unlink(per[w].ops.c_str());
    }
}

// AtomicParsley's in-place title edit on `input` (a file it has padded),
// alone and followed by an fsync of the file.
void measureAtomicParsley(const std::string& input, const Run& run) {
    Figures alone, synced;
    bool inPlace = true;
    for (int r = 0; r < run.repeats; ++r) {
        for (int withSync = 0; withSync < 2; ++withSync) {
            if (!copyFlushed(input, run.scratch))
                return;
            const uint64_t inode = inodeOf(run.scratch);
            const std::string title = tagValue("name", 100 + r);
            const Measurement m = runMeasured({"AtomicParsley", run.scratch, "--title", title, "--overWrite"},
                                              withSync ? run.scratch : "");
            (withSync ? synced : alone).add(m, "", false);
            inPlace = inPlace && inodeOf(run.scratch) == inode;
        }
    }
    auto row = [&](const char* name, const Figures& f) {
        if (f.failed) {
            std::printf("%-30s %-6s failed\n", name, "");
            return;
        }
        std::printf("%-30s %-6s %8s %8s %6s %9.2f %9s %6s %9.1f %9.1f %7.0f %7.1f%s\n", name, "", "", "", "",
                    median(f.process), "", "", median(f.read) / 1e3, median(f.written) / 1e3,
                    median(f.faults), median(f.peakKb) / 1024, inPlace ? "" : " (rewrote!)");
    };
    row("  AtomicParsley, title", alone);
    row("  AtomicParsley, title + fsync", synced);
}

std::string baseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

bool prepare(const Worker& first, const std::string& from, const std::string& to,
             const std::vector<std::string>& args) {
    if (!copyFlushed(from, to))
        return false;
    std::vector<std::string> argv = {first.binary, "--run", args[0], to};
    argv.insert(argv.end(), args.begin() + 1, args.end());
    return runMeasured(argv, to).ok;
}

int drive(int argc, char** argv) {
    std::string work = "bench/work-cost", jpeg;
    int repeats = 5;
    bool withAtomicParsley = true;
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
        } else if (arg == "--no-atomicparsley") {
            withAtomicParsley = false;
        } else if (arg == "--worker" && i + 1 < argc) {
            const std::string spec = argv[++i];
            const size_t eq = spec.find('=');
            workers.push_back({spec.substr(0, eq), spec.substr(eq + 1)});
        } else {
            inputs.push_back(arg);
        }
    }
    if (workers.empty() || inputs.empty() || inputs.size() % 2 != 0 || jpeg.empty()) {
        std::fprintf(stderr,
                     "usage: inplace_bench --worker LABEL=BINARY... --jpeg J [--work DIR] [--repeats N] "
                     "[--no-atomicparsley] MOOV-LAST MOOV-FIRST...\n");
        return 2;
    }
    // strace names a descriptor by its absolute path.
    char* absolute = realpath(work.c_str(), nullptr);
    if (absolute == nullptr) {
        std::fprintf(stderr, "no folder %s\n", work.c_str());
        return 2;
    }
    work = absolute;
    std::free(absolute);
    const std::string scratch = work + "/scratch-inplace.mp4";
    const Run run{scratch, work, repeats};
    const std::string cover0 = coverVariant(jpeg, work, 0), cover1 = coverVariant(jpeg, work, 1);
    std::printf("in-place edits against their ordered floor; median of %d; ratio = edit / floor\n", repeats);
    printHeader();
    for (size_t i = 0; i < inputs.size(); i += 2) {
        const std::string& last = inputs[i];
        const std::string& first = inputs[i + 1];
        const std::string name = baseName(last).substr(0, baseName(last).find('-'));
        const std::string lastEdited = work + "/prep-" + name + "-last.mp4";
        const std::string firstEdited = work + "/prep-" + name + "-first.mp4";
        if (!prepare(workers.front(), last, lastEdited, {"edit", cover0, "0"}) ||
            !prepare(workers.front(), first, firstEdited, {"edit", cover0, "0"})) {
            std::printf("%s: could not prepare the inputs\n", name.c_str());
            return 1;
        }
        measureCase(workers, {name + ", moov last, first edit", last, {"edit", cover1, "1"}}, run);
        measureCase(workers, {name + ", moov last, later edit", lastEdited, {"edit", cover1, "1"}}, run);
        measureCase(workers, {name + ", faststart, later edit", firstEdited, {"edit", cover1, "1"}}, run);
        measureCase(workers, {name + ", faststart, title", firstEdited, {"title", "1"}}, run);
        if (withAtomicParsley) {
            // AtomicParsley pads a file its own way (a `free` inside
            // udta/meta) the first time it rewrites it; its later edits of
            // the same size then go in place.
            const std::string padded = work + "/prep-" + name + "-atomicparsley.mp4";
            if (copyFlushed(firstEdited, padded) &&
                runMeasured({"AtomicParsley", padded, "--title", tagValue("name", 99), "--overWrite"}, padded)
                    .ok)
                measureAtomicParsley(padded, run);
            else
                std::printf("  AtomicParsley could not be run: skipped\n");
            unlink(padded.c_str());
        }
        unlink(lastEdited.c_str());
        unlink(firstEdited.c_str());
    }
    unlink(scratch.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--run") == 0) {
        const std::string mode = argv[2];
        if (mode == "edit" && argc == 6)
            return runStandardEdit(argv[3], argv[4], std::atoi(argv[5]));
        if (mode == "title" && argc == 5)
            return runTitleEdit(argv[3], std::atoi(argv[4]));
        if (mode == "replay" && argc == 5)
            return runReplay(argv[3], argv[4]);
        return 2;
    }
    return drive(argc, argv);
}
