// Writes and reads 1000 chapters through the container layer and reports the
// median times, the bytes each save writes, and how the file grows over five
// replacements. Usage: chapters_bench [INPUT.m4a] [REPEATS]; the default
// input is the committed 3 s AAC file, the default repeats 21.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mp4/boxes/file_io.h"
#include "mp4/container.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kChapterCount = 1000;

// Counts what the save writes, passing every call on to the real file.
uint64_t gBytesWritten = 0;
// Reset together with gBytesWritten before each measured save, so both cover one save and not the
// whole run.
uint64_t gWrites = 0;

// Owns the real file and stands in front of it. The container layer gets it through openCounting,
// so a save is counted without any change to the code that writes. Truncation and syncs are passed
// on but not counted.
class CountingFileIo final : public zel::mp4::FileIo {
public:
    explicit CountingFileIo(std::unique_ptr<zel::mp4::FileIo> inner) : inner_(std::move(inner)) {}
    bool readAt(uint64_t offset, void* buffer, uint64_t size) override {
        return inner_->readAt(offset, buffer, size);
    }
    bool writeAt(uint64_t offset, const void* buffer, uint64_t size) override {
        // Counted before the call is passed on, so a write that fails is included with its full
        // requested size.
        gBytesWritten += size;
        ++gWrites;
        return inner_->writeAt(offset, buffer, size);
    }
    bool truncate(uint64_t size) override { return inner_->truncate(size); }
    bool sync() override { return inner_->sync(); }
    uint64_t size() const override { return inner_->size(); }

private:
    std::unique_ptr<zel::mp4::FileIo> inner_;
};

// A failed open must come back as null: wrapped in a CountingFileIo it would look like an open
// file, and the first call would go through a null pointer.
std::unique_ptr<zel::mp4::FileIo> openCounting(const std::string& path, bool writable) {
    std::unique_ptr<zel::mp4::FileIo> inner = zel::mp4::openStdioFile(path, writable);
    if (!inner)
        return nullptr;
    return std::make_unique<CountingFileIo>(std::move(inner));
}

// A file that can't be opened gives an empty vector, which main treats as unreadable input.
std::vector<char> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeWholeFile(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

// Reads the file whole to count its bytes; a missing file gives 0. It is called outside the timed
// sections.
uint64_t fileSize(const std::string& path) {
    return readWholeFile(path).size();
}

// The round number goes into each title, so successive replacements write different text rather
// than the same chapters again.
std::vector<MP4Chapter_t> makeChapters(int round) {
    std::vector<MP4Chapter_t> chapters(kChapterCount);
    for (uint32_t i = 0; i < kChapterCount; ++i) {
        std::memset(chapters[i].title, 0, sizeof chapters[i].title);
        std::snprintf(chapters[i].title, sizeof chapters[i].title,
                      "Round %d, chapter %u \xE2\x80\x94 a title", round, i + 1);
        chapters[i].duration = 3;  // 1000 chapters in the 3 s file
    }
    return chapters;
}

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. With 21
// values it returns index 10, the middle one; with an even count, the upper of the two middle ones
// (index 2 of 4).
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// setMs, which may be null, gets the time of the MP4SetChapters call alone; the open and the close
// fall outside it and show up only in the caller's own timing.
bool replaceChapters(const std::string& path, std::vector<MP4Chapter_t>& chapters, double* setMs) {
    MP4FileHandle file = MP4Modify(path.c_str(), 0);
    if (!file)
        return false;
    Clock::time_point start = Clock::now();
    MP4ChapterType kind = MP4SetChapters(file, chapters.data(), uint32_t(chapters.size()), MP4ChapterTypeAny);
    if (setMs)
        *setMs = milliseconds(Clock::now() - start);
    MP4Close(file, 0);
    // The result must equal the requested kind exactly, so any other returned kind counts as
    // failure. The file has been closed by then in either case.
    return kind == MP4ChapterTypeAny;
}

// Returns 0 when the file can't be opened, and then leaves *getMs untouched. The list comes from
// the library, so it is released with MP4Free and not with delete.
uint32_t readChapterCount(const std::string& path, double* getMs) {
    MP4FileHandle file = MP4Read(path.c_str());
    if (!file)
        return 0;
    MP4Chapter_t* list = nullptr;
    uint32_t count = 0;
    Clock::time_point start = Clock::now();
    MP4GetChapters(file, &list, &count, MP4ChapterTypeAny);
    *getMs = milliseconds(Clock::now() - start);
    MP4Free(list);
    MP4Close(file, 0);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    std::string source = std::string(__FILE__);
    // The default input is found from the path this source was compiled under:
    // bench/chapters_bench.cpp gives bench/../tests/data/aac_moov_end.m4a. A relative path
    // therefore depends on the working directory.
    source = source.substr(0, source.rfind('/')) + "/../tests/data/aac_moov_end.m4a";
    if (argc > 1)
        source = argv[1];
    // At least one repeat, even for 0 or text that isn't a number, because median needs a value to
    // return.
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    std::vector<char> original = readWholeFile(source);
    if (original.empty()) {
        std::fprintf(stderr, "cannot read %s\n", source.c_str());
        return 1;
    }
    std::string path = "/tmp/zel-chapters-bench-" + std::to_string(getpid()) + ".m4a";
    // Must come before the first MP4Modify, or the counters would miss that save.
    zel::mp4::setFileOpenerForTesting(openCounting);

    std::vector<double> writeMs, setMs, readMs, getMs;
    uint64_t bytesPerSave = 0, writesPerSave = 0;
    for (int r = 0; r < repeats; ++r) {
        std::vector<MP4Chapter_t> chapters = makeChapters(r);
        // Each repeat starts again from the original bytes, so no save has to deal with chapters
        // left by the one before. This copy goes through a plain stream and isn't counted.
        writeWholeFile(path, original);
        gBytesWritten = gWrites = 0;
        double set = 0;
        // Building the chapters and restoring the file are done by now, so the time covers only
        // open, set and close.
        Clock::time_point start = Clock::now();
        if (!replaceChapters(path, chapters, &set)) {
            std::fprintf(stderr, "MP4SetChapters failed\n");
            return 1;
        }
        writeMs.push_back(milliseconds(Clock::now() - start));
        setMs.push_back(set);
        // Overwritten on each repeat: the report shows the counts of the last save, not a median.
        bytesPerSave = gBytesWritten;
        writesPerSave = gWrites;

        double get = 0;
        start = Clock::now();
        uint32_t count = readChapterCount(path, &get);
        readMs.push_back(milliseconds(Clock::now() - start));
        getMs.push_back(get);
        // Reading back what was just written also checks the save: any count but 1000 ends the
        // run.
        if (count != kChapterCount) {
            std::fprintf(stderr, "read %u chapters\n", count);
            return 1;
        }
    }

    // Restored once here and not between the rounds below, so each replacement works on the file
    // the previous one left and any growth adds up. `sizes` ends with six entries: the original
    // and one after each round.
    writeWholeFile(path, original);
    std::vector<uint64_t> sizes = {uint64_t(original.size())};
    for (int round = 0; round < 5; ++round) {
        std::vector<MP4Chapter_t> chapters = makeChapters(round);
        replaceChapters(path, chapters, nullptr);
        sizes.push_back(fileSize(path));
    }
    std::remove(path.c_str());

    std::printf("input %s (%zu bytes), %u chapters, %d repeats (medians)\n", source.c_str(), original.size(),
                kChapterCount, repeats);
    std::printf("  write: open + MP4SetChapters + save + close  %8.2f ms\n", median(writeMs));
    std::printf("         of which MP4SetChapters in memory     %8.2f ms\n", median(setMs));
    std::printf("  read:  open + MP4GetChapters + close         %8.2f ms\n", median(readMs));
    std::printf("         of which MP4GetChapters               %8.2f ms\n", median(getMs));
    std::printf("  bytes written per save: %llu in %llu writes\n", (unsigned long long)bytesPerSave,
                (unsigned long long)writesPerSave);
    std::printf("  file size: original %llu", (unsigned long long)sizes[0]);
    for (size_t i = 1; i < sizes.size(); ++i)
        std::printf(", after %zu: %llu", i, (unsigned long long)sizes[i]);
    std::printf("\n");
    return 0;
}
