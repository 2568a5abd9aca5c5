/*
 * Exercises save-file writes and bundle reads on real folders, with saves under Prefix() and
 * bundled files under Game(). Two tests move the writer into a forked child, one under a file size
 * limit and one killed in the middle of its rewriting, and the parent then checks that the file
 * holds one whole version. The others read bundle files on a worker pool, where a callback hands
 * the result back, and open streams and test for files by full path.
 */
#include "storage/load_save.h"

#include "base/jobs/job_worker_pool.h"
#include "base/memory/memory_manager.h"
#include "support/save_area_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class LoadSave : public SaveAreaWorld {
  protected:
    // The names in the save prefix's folder.
    std::set<std::string> Names() const {
        // Directory iteration has no fixed order, so the names go into a set that compares whole;
        // a leftover temporary file shows as an extra name.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Prefix()))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Runs body in a child process and answers its exit status (-1 when it did not exit normally).
    template <typename F> static int InChild(F&& body) {
        const pid_t child = fork();
        // _exit ends the child at once, without the exit handlers and static destructors it
        // inherited from the test process, and keeps it from returning into the test runner.
        if (child == 0) _exit(body());
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

std::string Version(int n) {
    // Versions of different sizes, each recognisable whole: a header, n copies of a line, a trailer.
    std::string text = "begin " + std::to_string(n) + "\n";
    // The line count follows n % 7: 1000 for 0, 4000 for 1, up to 19000 for 6, then 1000 again for
    // 7. Successive rewrites therefore both grow and shrink the file.
    for (int i = 0; i < 1000 + (n % 7) * 3000; ++i)
        text += "line " + std::to_string(n) + "\n";
    return text + "end " + std::to_string(n) + "\n";
}

} // namespace

TEST_F(LoadSave, AWriteCutByTheFileSizeLimitLosesNothing) {
    const std::string old = "old contents, whole";
    ASSERT_TRUE(LoadSave_WriteSaveFile("save.ini", old.data(), static_cast<uint32_t>(old.size())));
    const int result = InChild([] {
        // The limit signal would end the process; the write must answer false instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // 100 bytes is far below the 4096 to be written. The limit is lowered in the child because
        // an unprivileged process cannot raise its hard limit again.
        rlimit limit{100, 100};
        // Status 2 means the limit could not be set, 1 that the write claimed success, and 0 that
        // it answered false as expected.
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const std::string big(4096, 'n');
        return LoadSave_WriteSaveFile("save.ini", big.data(), static_cast<uint32_t>(big.size())) ? 1 : 0;
    });
    EXPECT_EQ(result, 0) << "the write answers false";
    EXPECT_EQ(Read(Prefix() / "save.ini"), old);
    EXPECT_EQ(Names(), std::set<std::string>{"save.ini"}) << "no temporary file remains";
}

TEST_F(LoadSave, AChildKilledWhileRewritingLeavesOneWholeVersion) {
    const std::string first = Version(0);
    // Written before any child starts, so that a kill before the first rewrite completes still
    // leaves a whole version to find.
    ASSERT_TRUE(LoadSave_WriteSaveFile("progress.sav", first.data(), static_cast<uint32_t>(first.size())));
    for (int round = 0; round < 3; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            // Only the SIGKILL ends this loop, so the child never runs on into the parent's half
            // of the test.
            for (int n = 1;; ++n) {
                const std::string text = Version(n);
                EXPECT_TRUE(LoadSave_WriteSaveFile("progress.sav", text.data(), static_cast<uint32_t>(text.size())));
            }
        }
        // Waits of 30, 50 and 70 ms let the kill fall at different points of the rewriting.
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + 20 * round));
        kill(child, SIGKILL);
        // Waiting for the child's end matters: until then it could still be changing the file that
        // is read next.
        waitpid(child, nullptr, 0);
        const std::string text = Read(Prefix() / "progress.sav");
        const size_t space = text.find(' '), newline = text.find('\n');
        ASSERT_NE(newline, std::string::npos) << round;
        // In "begin 12\n" the space is at 5 and the line break at 8, so substr(6, 2) gives "12";
        // the whole version is then rebuilt from that number and compared.
        const int n = std::stoi(text.substr(space + 1, newline - space - 1));
        EXPECT_EQ(text, Version(n)) << "round " << round << " left a cut version";
    }
}

TEST_F(LoadSave, ReadsABundleFileOnAWorker) {
    Write(Game() / "page.bin", "texture page");
    JobWorkerPool pool;
    pool.Init(3);
    ASSERT_TRUE(pool.Start());
    struct Result {
        std::atomic<bool> done{false};
        std::string text;
        bool missing = false;
    } found, missing;
    const LoadSaveReadDone done = [](uint8_t* block, uint32_t size, void* user) {
        auto* result = static_cast<Result*>(user);
        if (block != nullptr)
            result->text.assign(reinterpret_cast<char*>(block), size);
        else
            result->missing = true;
        MemoryManager_Free(block);
        // Set last: the atomic store publishes text and missing to the test thread, which reads
        // them after seeing done.
        result->done = true;
    };
    ASSERT_TRUE(LoadSave_ReadBundleFileAsync(pool, "page.bin", done, &found));
    ASSERT_TRUE(LoadSave_ReadBundleFileAsync(pool, "none.bin", done, &missing));
    // A null name or callback is refused by the call itself, while a missing file is accepted and
    // reported later as a null block.
    EXPECT_FALSE(LoadSave_ReadBundleFileAsync(pool, nullptr, done, &found));
    EXPECT_FALSE(LoadSave_ReadBundleFileAsync(pool, "page.bin", nullptr, &found));
    // Bounded to 2000 sleeps of at least 1 ms, so a callback that never comes fails the test
    // instead of hanging it.
    for (int i = 0; i < 2000 && !(found.done && missing.done); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pool.Stop();
    EXPECT_EQ(found.text, "texture page");
    EXPECT_TRUE(missing.missing);
}

TEST_F(LoadSave, StreamsOpenThroughTheFilesLayer) {
    Write(Game() / "a.txt", "abc");
    // The backslash before the name has to be taken as a separator; a plain fopen on this platform
    // would treat it as part of a file name.
    std::FILE* file = LoadSave_fopenUTF8((Game().string() + "\\a.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char text[4] = {};
    EXPECT_EQ(std::fread(text, 1, 3, file), 3u);
    std::fclose(file);
    EXPECT_STREQ(text, "abc");
    EXPECT_TRUE(LoadSave_FileExistsUTF8((Game() / "a.txt").c_str()));
    EXPECT_FALSE(LoadSave_FileExistsUTF8((Game() / "b.txt").c_str()));
    EXPECT_FALSE(LoadSave_FileExistsUTF8(Game().c_str())) << "a folder is no file";
}
