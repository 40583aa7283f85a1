#pragma once

// The games the game recorded for the board's tests (the soak driver's, kept
// by the fixture board_replays), the limits the tests play them under, and the
// fixtures of the verifier's tests: one core in the test's process, or worker
// processes (the board's own program, --verifier).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "replay.h"
#include "verifier.h"
#include "verifier_pool.h"

inline std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::vector<std::uint8_t>> keptReplays()
{
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(KOLO_BOARD_REPLAYS)) {
        paths.push_back(e.path().string());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::vector<std::uint8_t>> files;
    for (const std::string& p : paths) {
        files.push_back(readFile(p));
    }
    return files;
}

inline Replay parsed(const std::vector<std::uint8_t>& file)
{
    Replay r;
    EXPECT_EQ(parseReplay(file.data(), file.size(), r), ReplayError::NONE);
    return r;
}

inline VerifyLimits generous()
{
    VerifyLimits l;
    l.maxCpuSeconds = 300;  // a sanitizer build
    return l;
}

// One process, one core: every test of the verifier shares it.
class VerifierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_verifier = new Verifier(); }
    static void TearDownTestSuite()
    {
        delete s_verifier;
        s_verifier = nullptr;
    }
    inline static Verifier* s_verifier = nullptr;
};

class VerifierPoolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::signal(SIGPIPE, SIG_IGN); }

    static VerifyLimits quick()
    {
        VerifyLimits l = generous();
        l.maxCpuSeconds = 60;
        return l;
    }

    // Signals one worker process, never more: while the pool replaces a
    // worker its id reads -1, and kill(-1, ...) would reach every process.
    static bool signalWorker(pid_t pid, int signal) { return pid > 0 && ::kill(pid, signal) == 0; }

    // The pool's only worker once it is a started one other than `old`; -1
    // if none is within 60 s.
    static pid_t nextWorker(VerifierPool& pool, pid_t old)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            const pid_t id = pool.workerIds().at(0);
            if (id > 0 && id != old) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1;
    }

    // Waits (at most 60 s) until the pool has `n` free workers.
    static bool waitFree(VerifierPool& pool, std::size_t n)
    {
        for (int i = 0; i < 600; ++i) {
            if (pool.freeWorkers() == n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};
