#pragma once

// A replay as the builds before the recording's origin wrote it (version 1):
// the same file with the origin block cut out, the version and header size of
// then, and the checksum made anew.
#include <cstdint>
#include <vector>

#include "replay.h"

inline std::vector<std::uint8_t> asVersion1(std::vector<std::uint8_t> file)
{
    file.erase(file.begin() + REPLAY_HEADER_SIZE_V1, file.begin() + REPLAY_HEADER_SIZE);
    file[8] = 1;
    file[9] = 0;
    file[10] = static_cast<std::uint8_t>(REPLAY_HEADER_SIZE_V1);
    file[11] = 0;
    const std::uint32_t sum = crc32(file.data(), file.size() - 4);
    for (int i = 0; i < 4; ++i) {
        file[file.size() - 4 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    }
    return file;
}
