#pragma once

// The games the game recorded for the board's tests (the soak driver's, kept
// by the fixture board_replays), and the limits the tests play them under.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "replay.h"
#include "verifier.h"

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
