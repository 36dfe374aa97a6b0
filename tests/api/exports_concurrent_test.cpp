// Several processes edit one file through the exports at the same moment,
// round after round: the file always ends as exactly one writer's complete
// state (the last one to get the file among those that reported success),
// readable by every reader, with its media untouched.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/file_tags.h"
#include "support/module_fixture.h"
#include "support/mp4_builder.h"
#include "support/peers.h"

namespace zel {
namespace {

using test::Bytes;

test::ModuleApi& gApi = test::gModuleApi;

constexpr int kWriters = 3;
constexpr int kRounds = 15;

// What writer `writer` sets in round `round`: every part differs from the
// other writers' parts, so that a mixed file shows.
struct WriterState {
    std::string name, artist, coverPath, firstChapter, secondChapter;
    size_t coverSize = 0;
};

struct WriterReport {
    int writer = -1;
    int closed = -1;           // what closeMp4MetadataEditor returned
    int64_t holdingSince = 0;  // steady clock, once create returned: the file was this writer's
};

int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class ExportsConcurrent : public test::ModuleTest {
protected:
    void SetUp() override {
        test::ModuleTest::SetUp();
        for (int writer = 0; writer < kWriters; ++writer) {
            // Real images (readers decode them) of different sizes: each
            // save needs a `moov` of another size.
            const std::string cover = dir.file("cover" + std::to_string(writer) + ".jpg");
            const int side = 32 + 96 * writer;
            const test::CommandResult made =
                test::runCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(side) + "x" +
                                 std::to_string(side) + " -frames:v 1 " + test::shellQuote(cover));
            ASSERT_EQ(made.exitStatus, 0);
            covers_.push_back(cover);
            coverSizes_.push_back(test::readFile(cover).size());
        }
    }

    WriterState stateOf(int writer, int round) const {
        const std::string tag = std::to_string(writer) + "/" + std::to_string(round);
        return {"name " + tag,        "artist " + tag,      covers_[size_t(writer)],
                "chapter one " + tag, "chapter two " + tag, coverSizes_[size_t(writer)]};
    }

    // Runs every writer in its own process, all let go at once; their reports.
    std::vector<WriterReport> runRound(const std::string& path, int round) {
        int start[2];
        int reports[2];
        if (pipe(start) != 0 || pipe(reports) != 0)
            return {};
        std::vector<pid_t> children;
        for (int writer = 0; writer < kWriters; ++writer) {
            const pid_t child = fork();
            if (child == 0) {
                close(start[1]);
                char byte;
                (void)!read(start[0], &byte, 1);  // returns at the parent's close
                const WriterState state = stateOf(writer, round);
                WriterReport report;
                report.writer = writer;
                if (gApi.createMp4MetadataEditor(path.c_str())) {
                    report.holdingSince = steadyNow();
                    gApi.addMetadataTagtoMp4("name", state.name.c_str());
                    gApi.addMetadataTagtoMp4("artist", state.artist.c_str());
                    gApi.addArtCoverToMp4(state.coverPath.c_str());
                    gApi.addchaptersToMp4Ex(state.firstChapter.c_str(), 0);
                    gApi.addchaptersToMp4Ex(state.secondChapter.c_str(), 1000);
                    gApi.saveMp4Metadata();
                    report.closed = gApi.closeMp4MetadataEditor();
                }
                (void)!write(reports[1], &report, sizeof report);
                _exit(0);
            }
            children.push_back(child);
        }
        close(start[0]);
        close(reports[1]);
        close(start[1]);
        for (pid_t child : children) waitpid(child, nullptr, 0);
        std::vector<WriterReport> result;
        WriterReport report;
        while (read(reports[0], &report, sizeof report) == ssize_t(sizeof report)) result.push_back(report);
        close(reports[0]);
        return result;
    }

    // Empty when the file is exactly `expected`, as this project's reader,
    // ffprobe and mutagen each see it; else what differs.
    static std::string mismatch(const std::string& path, const WriterState& expected) {
        std::string problems;
        {
            test::FileTags tags(path);
            if (!tags->name || expected.name != tags->name)
                problems += " name;";
            if (!tags->artist || expected.artist != tags->artist)
                problems += " artist;";
            const auto images = tags.artworks();
            if (images.size() != 1 || images[0].size() != expected.coverSize)
                problems += " cover: " + std::to_string(images.size()) + " images, the first of " +
                            std::to_string(images.empty() ? 0 : images[0].size()) + " bytes;";
        }
        const test::ChapterDurations chapters = test::fileChapters(path);
        if (chapters.size() != 2 || chapters[0].first != expected.firstChapter ||
            chapters[1].first != expected.secondChapter)
            problems += " chapters;";
        if (!test::ffprobeErrors(path).empty())
            problems += " ffprobe: " + test::ffprobeErrors(path) + ";";
        const nlohmann::json probe = test::ffprobeJson(path);
        if (probe.is_null() || probe["format"]["tags"].value("title", "") != expected.name ||
            probe.value("chapters", nlohmann::json::array()).size() != 2)
            problems += " ffprobe tags or chapters;";
        const nlohmann::json dump = test::mutagenDump(path);
        const std::string nameKey = test::mutagenKey("\251nam");
        if (dump.is_null() || dump.contains("error") || !dump["tags"].contains(nameKey) ||
            dump["tags"][nameKey][0] != expected.name || !dump["tags"].contains("covr") ||
            dump["tags"]["covr"][0]["size"] != expected.coverSize)
            problems += " mutagen: " + dump.dump() + ";";
        return problems;
    }

    test::TempDir dir;
    std::vector<std::string> covers_;
    std::vector<size_t> coverSizes_;
};

TEST_F(ExportsConcurrent, writersAtOnceLeaveTheLastOnesWholeStateInEveryLayout) {
    struct Layout {
        const char* name;
        Bytes bytes;
    };
    test::FileSpec padded;
    padded.moovFirst = true;
    padded.freeBetweenMoovAndMdat = 4096;
    const Layout layouts[] = {
        {"moov first", test::readFile(std::string(ZEL_TEST_DATA_DIR) + "/aac_faststart.m4a")},
        {"moov last", test::readFile(std::string(ZEL_TEST_DATA_DIR) + "/aac_moov_end.m4a")},
        {"padded", test::buildFile(padded)},
    };
    int damaged = 0;
    int failedWriters = 0;
    for (const Layout& layout : layouts) {
        const std::string path = dir.file(std::string(layout.name) + ".m4a");
        test::writeFile(path, layout.bytes);
        const std::string mediaBefore = test::streamHash(path, "-map 0:a");
        ASSERT_FALSE(mediaBefore.empty()) << layout.name;
        for (int round = 0; round < kRounds; ++round) {
            const std::vector<WriterReport> reports = runRound(path, round);
            ASSERT_EQ(reports.size(), size_t(kWriters)) << layout.name;
            // The file holds the state of the last writer to get it among
            // those that reported success.
            const WriterReport* last = nullptr;
            for (const WriterReport& report : reports) {
                if (report.closed != 1) {
                    ++failedWriters;
                    continue;
                }
                if (!last || report.holdingSince > last->holdingSince)
                    last = &report;
            }
            ASSERT_NE(last, nullptr) << layout.name << " round " << round << ": every writer failed";
            const std::string problems = mismatch(path, stateOf(last->writer, round));
            if (!problems.empty()) {
                ++damaged;
                ADD_FAILURE() << layout.name << " round " << round << ", writer " << last->writer << ":"
                              << problems;
            }
        }
        EXPECT_EQ(test::streamHash(path, "-map 0:a"), mediaBefore) << layout.name;
    }
    EXPECT_EQ(damaged, 0);
    // Five seconds is plenty for files this small: nobody should time out.
    EXPECT_EQ(failedWriters, 0);
}

}  // namespace
}  // namespace zel
