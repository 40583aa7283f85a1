#pragma once

#include <cstdint>
#include <vector>

namespace pack {

// A short silent WAV with the canonical 44-byte header (8-bit mono 22050 Hz),
// standing in for a sound that has no source yet.
std::vector<std::uint8_t> silentWav();

}  // namespace pack
