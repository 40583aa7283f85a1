#include "silence.h"

#include <cstring>

#include "image.h"

namespace pack {

std::vector<std::uint8_t> silentWav()
{
    constexpr std::uint32_t kRate = 22050;
    constexpr std::uint32_t kSamples = 2048;
    std::vector<std::uint8_t> wav(44 + kSamples, 0x80);  // unsigned 8-bit zero level
    std::memcpy(&wav[0], "RIFF", 4);
    setU32(wav, 4, 36 + kSamples);
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    setU32(wav, 16, 16);
    setU32(wav, 20, 1 | (1u << 16));  // PCM, one channel
    setU32(wav, 24, kRate);
    setU32(wav, 28, kRate);           // bytes per second
    setU32(wav, 32, 1 | (8u << 16));  // block align 1, 8 bits
    std::memcpy(&wav[36], "data", 4);
    setU32(wav, 40, kSamples);
    return wav;
}

}  // namespace pack
