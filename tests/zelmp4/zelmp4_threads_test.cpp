// Handles used from many threads at once: eight threads each edit a file of
// their own while readers read all eight. Built once more under
// ThreadSanitizer by the test script.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/peers.h"
#include "zelmp4/public_api.h"

namespace zel::test {
namespace {

constexpr int kEditors = 8;
constexpr int kReaders = 4;
constexpr int kRounds = 4;

std::string titleFor(int editor, int round) {
    return "editor " + std::to_string(editor) + " round " + std::to_string(round);
}

// One round of an editor: a title, a cover and chapters, saved.
bool editOnce(const std::string& path, int editor, int round, const Bytes& cover) {
    const Handle file = open(path, ZELMP4_EDIT);
    const std::string title = titleFor(editor, round);
    const char* titles[] = {"Start", title.c_str()};
    const uint64_t starts[] = {0, 1000};
    return zelmp4_set_text(file.get(), "©nam", title.c_str()) == ZELMP4_OK &&
           zelmp4_set_cover(file.get(), cover.data(), cover.size(), 0) == ZELMP4_OK &&
           zelmp4_set_chapters(file.get(), ZELMP4_CHAPTERS_ANY, titles, starts, 2) == ZELMP4_OK &&
           zelmp4_save(file.get(), nullptr) == ZELMP4_OK;
}

// What a reader sees must be one whole state: the title names the chapter.
bool readOnce(const std::string& path, std::string& problem) {
    auto [status, file] = openFile(path, ZELMP4_READ);
    if (status != ZELMP4_OK) {
        problem = path + ": open: " + zelmp4_status_message(status);
        return false;
    }
    const std::string title = textOf(file.get(), "©nam");
    size_t count = 0;
    const int chaptersRead = zelmp4_chapter_count(file.get(), ZELMP4_CHAPTERS_ANY, &count, nullptr);
    if (chaptersRead == ZELMP4_CHANGED)
        return true;
    const auto [found, chapters] = chaptersOf(file.get(), ZELMP4_CHAPTERS_ANY);
    if (title == "Old Title") {
        if (!chapters.empty())
            problem = path + ": chapters before the first save";
        return chapters.empty();
    }
    // A save between the open and a read of something left in the file (a
    // cover, chapter titles) is told apart cleanly; any other answer is a fault.
    if (title == "<status " + std::to_string(ZELMP4_CHANGED) + ">")
        return true;
    if (chapters.size() != 2 || chapters[1].title != title) {
        problem = path + ": title '" + title + "' with " + std::to_string(chapters.size()) +
                  " chapters, the last '" + (chapters.empty() ? "" : chapters.back().title) + "'";
        return false;
    }
    return true;
}

TEST(PublicThreads, EightEditorsAndFourReadersOnEightFiles) {
    TempDir dir;
    const Bytes cover = readFile(dataPath("cover.jpg"));
    std::vector<std::string> paths;
    for (int i = 0; i < kEditors; ++i) {
        paths.push_back(dir.file("file" + std::to_string(i) + ".m4a"));
        writeFile(paths.back(), readFile(dataPath("tagged_cover.m4a")));
    }
    std::atomic<int> editorsLeft{kEditors};
    std::atomic<int> failedEdits{0};
    std::vector<std::string> problems(kReaders);
    std::vector<std::thread> threads;
    for (int editor = 0; editor < kEditors; ++editor) {
        threads.emplace_back([&, editor] {
            for (int round = 0; round < kRounds; ++round) {
                if (!editOnce(paths[editor], editor, round, cover))
                    ++failedEdits;
            }
            --editorsLeft;
        });
    }
    for (int reader = 0; reader < kReaders; ++reader) {
        threads.emplace_back([&, reader] {
            while (editorsLeft > 0 && problems[reader].empty()) {
                for (const std::string& path : paths) {
                    if (!readOnce(path, problems[reader]))
                        break;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failedEdits, 0);
    for (const std::string& problem : problems) EXPECT_EQ(problem, "");
    for (int editor = 0; editor < kEditors; ++editor) {
        const Handle file = open(paths[editor], ZELMP4_READ);
        EXPECT_EQ(textOf(file.get(), "©nam"), titleFor(editor, kRounds - 1));
        EXPECT_EQ(ffprobeErrors(paths[editor]), "") << paths[editor];
    }
}

}  // namespace
}  // namespace zel::test
