#pragma once

// A copy of the bytes whose last four are the CRC-32 of the rest, as a replay
// file's checksum: the fuzzers' mutations would otherwise almost never get
// past it.
#include <cstdint>
#include <vector>

#include "replay.h"

inline std::vector<std::uint8_t> resealed(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> copy(data, data + size);
    if (size >= 4) {
        const std::uint32_t sum = crc32(copy.data(), size - 4);
        for (int i = 0; i < 4; ++i) {
            copy[size - 4 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
        }
    }
    return copy;
}
