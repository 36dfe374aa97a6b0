// libzelmp4 measured against a peer in the same run, as ratios:
//   read: every item (covers included) of N files through the C API, against
//         TagLib reading every item of the same files;
//   edit: 8 files edited (a title and a cover, saved) from 8 threads at once,
//         against the same 8 edits one after another.
// The files are copies of the test files, each given more items first.
// Usage: public_api_bench DATA_DIR WORK_DIR [FILES] [REPEATS]; the best of
// REPEATS runs of each side is compared.
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "zelmp4/zelmp4.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The result is empty when the file can't be opened, with no error here. Binary mode keeps the
// JPEG bytes unchanged.
std::vector<unsigned char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Turns a status into a bool so that calls can be chained with &&: the first failure prints its
// message after the given label and stops the rest of the chain.
bool check(int status, const char* what) {
    if (status != ZELMP4_OK)
        std::fprintf(stderr, "%s: %s\n", what, zelmp4_status_message(status));
    return status == ZELMP4_OK;
}

// The items a tagged music file carries, so that a read has work to do.
bool addItems(const std::string& path, int index, const std::vector<unsigned char>& cover) {
    // Starts null because the free at the end is reached even when the open fails.
    zelmp4_file* file = nullptr;
    bool ok = check(zelmp4_open(path.c_str(), ZELMP4_EDIT, nullptr, &file), path.c_str());
    // Only the title differs from file to file: index 7 gives "Title 7".
    const std::string title = "Title " + std::to_string(index);
    const char* artists[] = {"First Artist", "Second Artist"};
    // The chain runs left to right and stops at the first failure, so no setter runs after a
    // failed open, and the save, which comes last, is reached only when every item was set.
    ok = ok && check(zelmp4_set_text(file, "©nam", title.c_str()), "title") &&
         check(zelmp4_set_text(file, "©ART", "An Artist"), "artist") &&
         check(zelmp4_set_text(file, "©alb", "An Album"), "album") &&
         check(zelmp4_set_text(file, "aART", "An Album Artist"), "album artist") &&
         check(zelmp4_set_text(file, "©wrt", "A Composer"), "composer") &&
         check(zelmp4_set_text(file, "©day", "2026"), "date") &&
         check(zelmp4_set_text(file, "©cmt", "A comment on the file"), "comment") &&
         check(zelmp4_set_text(file, "©lyr", std::string(600, 'l').c_str()), "lyrics") &&
         check(zelmp4_set_genre(file, "Jazz"), "genre") &&
         check(zelmp4_set_pair(file, "trkn", 3, 12), "track") &&
         check(zelmp4_set_pair(file, "disk", 1, 2), "disk") &&
         check(zelmp4_set_integer(file, "tmpo", 120), "tempo") &&
         check(zelmp4_set_bool(file, "cpil", 0), "compilation") &&
         check(zelmp4_set_texts(file, "----:com.apple.iTunes:ARTISTS", artists, 2), "freeform") &&
         check(zelmp4_set_cover(file, cover.data(), cover.size(), 0), "cover") &&
         check(zelmp4_save(file, nullptr), "save");
    zelmp4_free(file);
    return ok;
}

// What a side read, to show that both did the same work.
struct Seen {
    uint64_t items = 0;
    uint64_t coverBytes = 0;
};

// Every item of every file, with all its values.
Seen readAllWithZelmp4(const std::vector<std::string>& paths) {
    Seen seen;
    for (const std::string& path : paths) {
        zelmp4_file* file = nullptr;
        // A file that doesn't open is skipped without a message; it shows only as lower totals in
        // the printed counts.
        if (zelmp4_open(path.c_str(), ZELMP4_READ, nullptr, &file) == ZELMP4_OK) {
            // Stays 0 if the count call fails, so the loop below then does nothing.
            size_t count = 0;
            zelmp4_item_count(file, &count);
            for (size_t i = 0; i < count; ++i) {
                zelmp4_item* item = nullptr;
                if (zelmp4_item_get(file, i, &item) != ZELMP4_OK)
                    continue;
                ++seen.items;
                // The key test is part of the loop condition, so any item other than a cover ends
                // the loop before its first value. A cover item with two images of 1000 and 500
                // bytes adds 1500.
                for (uint32_t v = 0; v < item->value_count && std::strcmp(item->key, "covr") == 0; ++v)
                    seen.coverBytes += item->values[v].data_size;
                // The key and values are read through the item, so it is released only after the
                // loop over them.
                zelmp4_buffer_free(item);
            }
        }
        zelmp4_free(file);
    }
    return seen;
}

Seen readAllWithTagLib(const std::vector<std::string>& paths) {
    Seen seen;
    uint64_t values = 0;  // kept, so that no conversion is optimised away
    for (const std::string& path : paths) {
        // The false skips the audio properties, so the time covers the tags and not stream details
        // that the other side isn't asked for.
        TagLib::MP4::File file(path.c_str(), false);
        if (!file.isValid() || file.tag() == nullptr)
            continue;
        const TagLib::MP4::ItemMap items = file.tag()->itemMap();
        for (auto it = items.begin(); it != items.end(); ++it) {
            const TagLib::MP4::Item& item = it->second;
            ++seen.items;
            // Each item is asked for every kind of value, whatever its key, so that its real
            // content is converted without a table of types.
            for (const TagLib::String& text : item.toStringList()) values += text.size();
            for (const TagLib::MP4::CoverArt& cover : item.toCoverArtList())
                seen.coverBytes += cover.data().size();
            // A negative integer wraps when cast, which is well defined for unsigned sums; only
            // the use of the total matters, not its value.
            values += uint64_t(item.toInt()) + uint64_t(item.toIntPair().first) + item.toBool();
        }
    }
    // This branch makes the sum count as used. The text lengths of the prepared files take it far
    // above 1, so the space isn't expected in the output.
    if (values == 1)
        std::printf(" ");
    return seen;
}

// Runs on several threads at once: each call has its own handle and path, and the shared cover is
// only read. The round goes into the title, so each repeat writes a new value.
bool editOne(const std::string& path, int round, const std::vector<unsigned char>& cover) {
    zelmp4_file* file = nullptr;
    const std::string title = "Edited " + std::to_string(round);
    const bool ok = check(zelmp4_open(path.c_str(), ZELMP4_EDIT, nullptr, &file), path.c_str()) &&
                    check(zelmp4_set_text(file, "©nam", title.c_str()), "title") &&
                    check(zelmp4_set_cover(file, cover.data(), cover.size(), 0), "cover") &&
                    check(zelmp4_save(file, nullptr), "save");
    zelmp4_free(file);
    return ok;
}

// Keeps the shortest run, since other load on the machine can only add time: runs of 12, 10 and 11
// ms give 10 ms. The repeat's index is passed to the callable.
template <typename Run>
double bestSeconds(int repeats, Run run) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const Clock::time_point start = Clock::now();
        run(i);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DATA_DIR WORK_DIR [FILES] [REPEATS]\n", argv[0]);
        return 2;
    }
    const fs::path data = argv[1], work = argv[2];
    const int fileCount = argc > 3 ? std::stoi(argv[3]) : 500;
    const int repeats = argc > 4 ? std::stoi(argv[4]) : 5;
    const std::vector<unsigned char> cover = readBytes(data / "cover.jpg");
    const char* shapes[] = {"aac_faststart.m4a", "aac_moov_end.m4a", "h264_aac.mp4", "tagged_cover.m4a",
                            "chapters_ffmpeg.m4a"};
    fs::create_directories(work);
    std::vector<std::string> paths;
    for (int i = 0; i < fileCount; ++i) {
        const fs::path path = work / ("file" + std::to_string(i) + ".m4a");
        // Overwriting gives every start fresh copies, without the edits of an earlier run. Shapes
        // repeat every five files: file 7 is a copy of shape 2, h264_aac.mp4.
        fs::copy_file(data / shapes[i % 5], path, fs::copy_options::overwrite_existing);
        if (!addItems(path.string(), i, cover))
            return 1;
        paths.push_back(path.string());
    }
    // Each repeat assigns these anew, so they hold the last pass and not a sum over the repeats.
    Seen zelSeen, tagLibSeen;
    const double zel = bestSeconds(repeats, [&](int) { zelSeen = readAllWithZelmp4(paths); });
    const double tagLib = bestSeconds(repeats, [&](int) { tagLibSeen = readAllWithTagLib(paths); });
    std::printf("read every item of %d files: libzelmp4 %.1f ms, TagLib %.1f ms: libzelmp4 / TagLib = %.2f\n",
                fileCount, zel * 1e3, tagLib * 1e3, zel / tagLib);
    std::printf("  (items, cover bytes read: libzelmp4 %llu, %llu; TagLib %llu, %llu)\n",
                static_cast<unsigned long long>(zelSeen.items),
                static_cast<unsigned long long>(zelSeen.coverBytes),
                static_cast<unsigned long long>(tagLibSeen.items),
                static_cast<unsigned long long>(tagLibSeen.coverBytes));

    constexpr int kEditors = 8;
    bool edited = true;
    // The edit stands before the && so that it still runs after an earlier failure; otherwise
    // later rounds would time less work.
    const double sequential = bestSeconds(repeats, [&](int round) {
        for (int i = 0; i < kEditors; ++i) edited = editOne(paths[i], round, cover) && edited;
    });
    const double threaded = bestSeconds(repeats, [&](int round) {
        std::vector<std::thread> threads;
        // One char per thread, not vector<bool>, whose packed bits would make neighbouring writes
        // a data race.
        std::vector<char> ok(kEditors, 0);
        for (int i = 0; i < kEditors; ++i)
            threads.emplace_back([&, i] { ok[i] = editOne(paths[i], round + 100, cover); });
        // Joining comes before the results are read, and keeps the locals captured by reference
        // alive while threads use them. The time therefore includes starting and joining the
        // threads.
        for (std::thread& thread : threads) thread.join();
        edited = std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; }) && edited;
    });
    // Below 1 the threads are faster; 0.125 would be a perfect eightfold gain.
    std::printf("edit %d files: %d threads %.1f ms, one after another %.1f ms: threads / sequential = %.2f\n",
                kEditors, kEditors, threaded * 1e3, sequential * 1e3, threaded / sequential);
    // Only failed edits change the exit status; differing read totals are just printed.
    return edited ? 0 : 1;
}
