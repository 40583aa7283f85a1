#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "result.h"

// The platform's sound output and its voices, each platform's own
// (platform/<name>/audio.cpp): the output is opened at a sample rate, and each
// voice plays a sound's samples, 8-bit unsigned mono at that rate, read in
// place, once or looped until stopped; all voices mix. A call that fails logs
// its cause.
struct SoundOutput;
struct SoundVoice;

// Null when there is no output to be had.
SoundOutput* openSoundOutput(std::uint32_t sampleRate);
// Closes the output; its voices are closed before it.
void closeSoundOutput(SoundOutput* output);
// A new idle voice of the output, or null.
SoundVoice* openSoundVoice(SoundOutput* output);
void closeSoundVoice(SoundVoice* voice);
// Plays bytes samples from samples (which stay valid while they play), once or
// endlessly. The game plays only idle voices; a voice that still plays may
// queue the new sound or replace what it plays.
void playSoundVoice(SoundVoice* voice, const std::uint8_t* samples, std::uint32_t bytes, bool loop);
// Silences the voice and drops what it was to play: it is idle again. Harmless
// on an idle voice.
void stopSoundVoice(SoundVoice* voice);

// Every sound is played as 22100 Hz 8-bit mono PCM, whatever its WAV header
// says: the samples start at byte 44 and their size is the u32 at byte 40.
constexpr std::uint32_t AUDIO_SAMPLE_RATE = 22100;
constexpr std::size_t WAVE_SIZE_OFFSET = 40;
constexpr std::size_t WAVE_DATA_OFFSET = 44;

// One sound with its own voice. The samples stay in the archive image, which
// the output reads while the sound plays.
class AudioWave {
public:
    // Leaves the voice alone: whoever deletes a wave closes its voice first.
    virtual ~AudioWave() {}

    // Opens the voice and points at the samples of the stored file.
    Result create(SoundOutput* output, const void* file, std::size_t fileSize);
    // Plays the whole sample once, or endlessly.
    void play(bool loop);
    // Silences the voice and drops what it was to play.
    void stop();

    SoundVoice* m_voice = nullptr;
    const std::uint8_t* m_data = nullptr;
    std::uint32_t m_bytes = 0;
};

// The sound output the waves play through.
class Audio {
public:
    // Releases nothing: destroy does.
    virtual ~Audio() {}

    Result create();
    Result destroy();
    // A new wave over the stored WAV file, or null.
    AudioWave* createWave(const void* file, std::size_t fileSize);

    SoundOutput* m_output = nullptr;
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

// Shut-down: empties g_waves from the back, closing each voice, then
// destroys and deletes g_pAudio. Safe to call again.
void unloadSoundBank();

// Restarts sound s from its first sample (stop, then play).
void playSound(Sound s, bool loop = false);
// Ends sound s (music).
void stopSound(Sound s);
