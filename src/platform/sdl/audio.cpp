// The game's sound output over SDL2_mixer. The device is opened at the game's
// rate as 8-bit mono, the samples' own format, so the mixer plays the
// archive's bytes in place (SDL converts to what the device takes); each voice
// is one mixer channel at full volume, and a sound played on a voice that
// still plays replaces what it plays. With no audio device the output still
// opens, says so in the log, and every voice stays silent.
//   Implements: the sound output and its voices (audio.h).
//   Cannot: more voices than the mixer's channels.
//   Depends on: SDL2_mixer.
#include "audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <glog/logging.h>

struct SoundOutput {
    bool silent = true;  // no device: every call succeeds and nothing sounds
    int channels = 0;    // mixer channels handed to voices
};

struct SoundVoice {
    SoundOutput* output;
    int channel;
    Mix_Chunk chunk;  // points into the archive; the mixer never frees it
};

namespace {

constexpr int MIX_CHUNK_SAMPLES = 512;  // about 23 ms at 22100 Hz

bool audible(const SoundVoice* voice)
{
    return !voice->output->silent;
}

}  // namespace

SoundOutput* openSoundOutput(std::uint32_t sampleRate)
{
    auto* output = new SoundOutput();
    // No changes allowed: SDL converts the mixer's 8-bit mono to the device.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LOG(WARNING) << "オーディオを初期化できないため、音なしで続けます: " << SDL_GetError();
    } else if (Mix_OpenAudioDevice(static_cast<int>(sampleRate), AUDIO_U8, 1, MIX_CHUNK_SAMPLES, nullptr, 0) != 0) {
        LOG(WARNING) << "オーディオデバイスを開けないため、音なしで続けます: " << Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        Mix_AllocateChannels(0);
        output->silent = false;
        LOG(INFO) << "オーディオデバイス: " << SDL_GetCurrentAudioDriver();
    }
    return output;
}

void closeSoundOutput(SoundOutput* output)
{
    if (!output->silent) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    delete output;
}

SoundVoice* openSoundVoice(SoundOutput* output)
{
    auto* voice = new SoundVoice();
    voice->output = output;
    voice->channel = output->channels++;
    SDL_zero(voice->chunk);
    voice->chunk.volume = MIX_MAX_VOLUME;
    if (!output->silent && Mix_AllocateChannels(output->channels) != output->channels) {
        LOG(ERROR) << "ミキサーのチャンネルを確保できません: " << Mix_GetError();
        output->channels -= 1;
        delete voice;
        return nullptr;
    }
    return voice;
}

void closeSoundVoice(SoundVoice* voice)
{
    if (audible(voice)) {
        Mix_HaltChannel(voice->channel);
    }
    delete voice;
}

void playSoundVoice(SoundVoice* voice, const std::uint8_t* samples, std::uint32_t bytes, bool loop)
{
    if (!audible(voice)) {
        return;
    }
    // Whole sample only: the game never plays or loops a part of a sound.
    voice->chunk.abuf = const_cast<Uint8*>(samples);
    voice->chunk.alen = bytes;
    if (Mix_PlayChannel(voice->channel, &voice->chunk, loop ? -1 : 0) < 0) {
        LOG(ERROR) << "Mix_PlayChannel()に失敗しました: " << Mix_GetError();
    }
}

void stopSoundVoice(SoundVoice* voice)
{
    if (audible(voice)) {
        Mix_HaltChannel(voice->channel);
    }
}
