// Process start and one run per file: what a shell loop over files pays for
// each file, beside AtomicParsley in the same run. Methods alternate within
// each round, so a drift of the machine falls on all alike:
//  - `zelmp4 --version` and `AtomicParsley --version`: start and exit;
//  - a host that loads the module and makes one call, beside the same
//    program without the module (how much loading the module costs a host);
//  - `zelmp4 tag` with 8 tags on a fresh copy of a song, against
//    `AtomicParsley` with the same tags, alone and followed by an fsync of
//    the file (zelmp4 flushes what it writes; AtomicParsley does not).
// Each method's figure is the median of its runs, in ms of wall time from
// fork to exit (plus the fsync where named).
// Run through bench/run-start-bench.sh, which builds the tool and the hosts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_files.h"
#include "process_meter.h"

namespace {

using zel::bench::copyFlushed;
using zel::bench::Measurement;
using zel::bench::runMeasured;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Method {
    std::string name;
    std::vector<std::string> argv;  // "FILE" stands for the fresh copy
    bool editsFile = false;
    bool syncAfter = false;
};

std::vector<std::string> withFile(std::vector<std::string> argv, const std::string& file) {
    for (std::string& arg : argv) {
        if (arg == "FILE")
            arg = file;
    }
    return argv;
}

}  // namespace

int main(int argc, char** argv) {
    std::string zelmp4, song, host, hostWithout, work = ".";
    int rounds = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--zelmp4")
            zelmp4 = argv[i + 1];
        else if (arg == "--song")
            song = argv[i + 1];
        else if (arg == "--host")
            host = argv[i + 1];
        else if (arg == "--host-without")
            hostWithout = argv[i + 1];
        else if (arg == "--work")
            work = argv[i + 1];
        else if (arg == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    if (zelmp4.empty() || song.empty() || host.empty() || hostWithout.empty()) {
        std::fprintf(stderr,
                     "usage: start_bench --zelmp4 TOOL --song M4A --host HOST --host-without PROGRAM "
                     "[--work DIR] [--rounds N]\n");
        return 2;
    }
    const std::vector<std::string> tags = {
        "name=Title", "artist=Artist", "album=Album",   "album_artist=Album Artist",
        "genre=Jazz", "created=2024",  "tracknum=3/12", "comment=A comment"};
    std::vector<std::string> zelTag = {zelmp4, "-q", "tag", "FILE"};
    zelTag.insert(zelTag.end(), tags.begin(), tags.end());
    const std::vector<std::string> apTag = {
        "AtomicParsley", "FILE",          "--title",      "Title",     "--artist",   "Artist", "--album",
        "Album",         "--albumArtist", "Album Artist", "--genre",   "Jazz",       "--year", "2024",
        "--tracknum",    "3/12",          "--comment",    "A comment", "--overWrite"};
    const std::vector<Method> methods = {
        {"zelmp4 --version", {zelmp4, "--version"}},
        {"AtomicParsley --version", {"AtomicParsley", "--version"}},
        {"host loading the module", {host}},
        {"the same host without it", {hostWithout}},
        {"zelmp4 tag", zelTag, true},
        {"AtomicParsley", apTag, true},
        {"AtomicParsley + fsync", apTag, true, true},
    };
    const std::string copy = work + "/start-bench.m4a";
    std::map<std::string, std::vector<double>> times;
    for (int r = 0; r < rounds; ++r) {
        for (const Method& method : methods) {
            if (method.editsFile && !copyFlushed(song, copy))
                return 1;
            const Measurement m =
                runMeasured(withFile(method.argv, copy), method.syncAfter ? copy : std::string());
            if (!m.ok) {
                std::fprintf(stderr, "%s failed\n", method.name.c_str());
                return 1;
            }
            times[method.name].push_back(m.wallMs + m.syncMs);
        }
    }
    std::printf("one process per run; median of %d runs each, ms\n", rounds);
    for (const Method& method : methods)
        std::printf("  %-28s %8.3f\n", method.name.c_str(), median(times[method.name]));
    auto ratio = [&](const char* what, const char* a, const char* b) {
        std::printf("  %-52s %6.2fx\n", what, median(times[a]) / median(times[b]));
    };
    std::printf("ratios (below 1.0x the first is faster):\n");
    ratio("zelmp4 --version / AtomicParsley --version", "zelmp4 --version", "AtomicParsley --version");
    ratio("host with the module / without", "host loading the module", "the same host without it");
    ratio("zelmp4 tag / AtomicParsley", "zelmp4 tag", "AtomicParsley");
    ratio("zelmp4 tag / (AtomicParsley + fsync)", "zelmp4 tag", "AtomicParsley + fsync");
    unlink(copy.c_str());
    return 0;
}
