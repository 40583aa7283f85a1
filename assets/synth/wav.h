// 8-bit mono PCM WAV files in the canonical 44-byte layout the game reads:
// it takes the data size from byte 40 and the samples from byte 44, so
// nothing may sit between the format chunk and the data chunk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wav {

constexpr int kSampleRate = 22050;
constexpr std::uint8_t kSilence = 128;
constexpr std::size_t kHeaderBytes = 44;

// The whole file image: header followed by the samples.
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& samples);

// Writes encode(samples) to path; false (with errno set) on failure.
bool write(const std::string& path, const std::vector<std::uint8_t>& samples);

// Reads a file image; false when it cannot be opened.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes);

// Checks the image against the canonical layout. On success fills samples
// with the data chunk; otherwise puts the first problem found in why.
bool decodeCanonical(const std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& samples,
                     std::string& why);

}  // namespace wav
