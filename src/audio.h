#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "result.h"

// XAudio2 2.7 objects. Only platform/win32/audio.cpp sees their COM declarations; the
// unit tests link a recording fake that defines them instead.
struct IXAudio2;
struct IXAudio2MasteringVoice;
struct IXAudio2SourceVoice;

// The engine calls made by Audio and AudioWave, one function per COM method,
// taking the same arguments. Everything the game decides (format, rates, loop
// count) is passed in from audio.cpp, so the tests see it.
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

// Every sound is played as 22100 Hz 8-bit mono PCM, whatever its WAV header
// says: the samples start at byte 44 and their size is the u32 at byte 40.
constexpr std::uint32_t AUDIO_SAMPLE_RATE = 22100;
constexpr std::size_t WAVE_SIZE_OFFSET = 40;
constexpr std::size_t WAVE_DATA_OFFSET = 44;

// One sound with its own source voice. The samples stay in the archive image,
// which the mixing thread reads while the sound plays.
class AudioWave {
public:
    // Leaves the voice alone: whoever deletes a wave destroys its voice first.
    virtual ~AudioWave() {}

    // Makes the source voice and points at the samples of the stored file.
    Result create(IXAudio2* engine, const void* file, std::size_t fileSize);
    // Queues the whole sample once, or endlessly, and starts the voice.
    void play(bool loop);
    // Stops the voice and drops what it has queued.
    void stop();

    IXAudio2SourceVoice* m_voice = nullptr;
    const std::uint8_t* m_data = nullptr;
    std::uint32_t m_bytes = 0;
};

// The engine and its mastering voice.
class Audio {
public:
    // Releases nothing: destroy does.
    virtual ~Audio() {}

    Result create();
    Result destroy();
    // A new wave over the stored WAV file, or null.
    AudioWave* createWave(const void* file, std::size_t fileSize);

    IXAudio2* m_xaudio = nullptr;
    IXAudio2MasteringVoice* m_masteringVoice = nullptr;
};

extern Audio* g_pAudio;

// The sound bank. A sound's index here is its Sound value.
extern std::vector<AudioWave*> g_waves;

enum Sound {
    SND_TUMBLOX,      // title jingle
    SND_NE4,          // game music 1
    SND_SAKURA,       // game music 2
    SND_TT,           // game music 3
    SND_HIT1,         // the player is hit
    SND_SUBERI,       // the player starts a tackle
    SND_HIT4,         // an enemy is knocked away
    SND_FIRE,         // a knocked-away enemy dies at the edge
    SND_FALL,         // the player falls
    SND_POWERFULL,    // tackle power is ready
    SND_RESULT,       // results music
    SND_RESULT_HIGH,  // results music after a new best
    SND_KAKI,         // tackle clashes with a dash
    SND_REVIRTH,      // a knocked-away enemy recovers
    SND_SUBERIE,      // a dash enemy starts its dash
    SND_COUNT
};

struct SoundName {
    Sound sound;
    const char* key;  // archive key of its WAV file
};

// The bank in load order.
inline constexpr SoundName SOUND_NAMES[] = {
    {SND_TUMBLOX, "tumblox.wav"}, {SND_NE4, "ne4.wav"},
    {SND_SAKURA, "sakura.wav"},   {SND_TT, "tt.wav"},
    {SND_HIT1, "hit1.wav"},       {SND_SUBERI, "suberi.wav"},
    {SND_HIT4, "hit4.wav"},       {SND_FIRE, "fire.wav"},
    {SND_FALL, "fall.wav"},       {SND_POWERFULL, "powerfull.wav"},
    {SND_RESULT, "result.wav"},   {SND_RESULT_HIGH, "result_high.wav"},
    {SND_KAKI, "kaki.wav"},       {SND_REVIRTH, "revirth.wav"},
    {SND_SUBERIE, "suberie.wav"},
};

constexpr bool soundNamesInOrder()
{
    std::size_t i = 0;
    for (const SoundName& n : SOUND_NAMES) {
        if (n.sound != static_cast<Sound>(i++)) return false;
    }
    return i == SND_COUNT;
}
static_assert(soundNamesInOrder(), "SOUND_NAMES must list every Sound in enum order");

// Archive lookup: the value's bytes or null, its size through valueSize
// (the archive's find).
using AssetLookup = std::function<const void*(const char* key, std::size_t keySize, std::size_t* valueSize)>;

// Start-up: fills g_waves in table order from the archive through g_pAudio,
// which must be created. On false the cause is logged and the waves loaded so
// far stay in g_waves for unloadSoundBank.
bool loadSoundBank(const AssetLookup& find);

// Shut-down: empties g_waves from the back, destroying each voice, then
// destroys and deletes g_pAudio. Safe to call again.
void unloadSoundBank();

// Restarts sound s from its first sample (stop, then play).
void playSound(Sound s, bool loop = false);
// Ends sound s (music).
void stopSound(Sound s);
