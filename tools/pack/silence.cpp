#include "silence.h"

#include "image.h"

namespace pack {

std::vector<std::uint8_t> silentWav() {
    constexpr std::uint32_t kRate = 22050;
    constexpr std::uint32_t kSamples = 2048;
    std::vector<std::uint8_t> wav;
    const auto tag = [&](const char* s) { wav.insert(wav.end(), s, s + 4); };
    tag("RIFF");
    putU32(wav, 36 + kSamples);
    tag("WAVE");
    tag("fmt ");
    putU32(wav, 16);
    putU32(wav, 1 | (1u << 16));  // PCM, one channel
    putU32(wav, kRate);
    putU32(wav, kRate);           // bytes per second
    putU32(wav, 1 | (8u << 16));  // block align 1, 8 bits
    tag("data");
    putU32(wav, kSamples);
    wav.insert(wav.end(), kSamples, 0x80);  // unsigned 8-bit zero level
    return wav;
}

}  // namespace pack
