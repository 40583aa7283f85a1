#pragma once

// XAudio2 2.7 under the game's sound output (audio.cpp): one function per COM
// method, taking the same arguments, so that everything audio.cpp decides
// (format, rates, loop count) is in plain view. xaudio.cpp makes the COM calls;
// the native tests link a recording fake instead.

#include <cstdint>

struct IXAudio2;
struct IXAudio2MasteringVoice;
struct IXAudio2SourceVoice;

// The engine and its mastering voice; every source voice plays at its rate.
struct SoundOutput {
    IXAudio2* engine;
    IXAudio2MasteringVoice* mastering;
    std::uint32_t sampleRate;
};

// A sound's source voice.
struct SoundVoice {
    IXAudio2SourceVoice* source;
};

namespace xaudio {

using HResult = std::int32_t;  // HRESULT: failure when negative

constexpr std::uint32_t DEFAULT_PROCESSOR = 0xFFFFFFFFu;  // XAUDIO2_DEFAULT_PROCESSOR
constexpr std::uint32_t COMMIT_NOW = 0;                   // XAUDIO2_COMMIT_NOW
constexpr std::uint32_t END_OF_STREAM = 0x40;             // XAUDIO2_END_OF_STREAM
constexpr std::uint32_t LOOP_INFINITE = 255;              // XAUDIO2_LOOP_INFINITE

// WAVEFORMATEX, field for field.
struct WaveFormat {
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint32_t samplesPerSec;
    std::uint32_t avgBytesPerSec;
    std::uint16_t blockAlign;
    std::uint16_t bitsPerSample;
    std::uint16_t extraSize;
};

// XAUDIO2_BUFFER, field for field.
struct Buffer {
    std::uint32_t flags;
    std::uint32_t audioBytes;
    const std::uint8_t* audioData;
    std::uint32_t playBegin;
    std::uint32_t playLength;
    std::uint32_t loopBegin;
    std::uint32_t loopLength;
    std::uint32_t loopCount;
    void* context;
};

// CoCreateInstance of the 2.7 engine class, in-process, asking for IXAudio2.
// COM is the game thread's (GameThreadScope).
HResult createEngine(IXAudio2** engine);
HResult initialize(IXAudio2* engine, std::uint32_t flags, std::uint32_t processor);
// No effect chain.
HResult createMasteringVoice(IXAudio2* engine, IXAudio2MasteringVoice** voice, std::uint32_t inputChannels,
                             std::uint32_t inputSampleRate, std::uint32_t flags, std::uint32_t deviceIndex);
// No callback, no send list (the mastering voice), no effect chain.
HResult createSourceVoice(IXAudio2* engine, IXAudio2SourceVoice** voice, const WaveFormat& format,
                          std::uint32_t flags, float maxFrequencyRatio);
// No WMA buffer information.
HResult submitSourceBuffer(IXAudio2SourceVoice* voice, const Buffer& buffer);
HResult start(IXAudio2SourceVoice* voice, std::uint32_t flags, std::uint32_t operationSet);
HResult stop(IXAudio2SourceVoice* voice, std::uint32_t flags, std::uint32_t operationSet);
HResult flushSourceBuffers(IXAudio2SourceVoice* voice);
void destroyVoice(IXAudio2SourceVoice* voice);
void destroyVoice(IXAudio2MasteringVoice* voice);
void release(IXAudio2* engine);

}  // namespace xaudio
