// The engine calls of audio.h over SDL2_mixer. The device is opened at the
// mastering voice's rate as 8-bit mono, the samples' own format, so the mixer
// plays the archive's bytes in place (SDL converts to what the device takes);
// each source voice is one mixer channel at full volume, as XAudio2's voices.
//
// What differs from XAudio2: a voice holds one buffer, not a queue (the game
// stops and flushes before every play, so it never queues a second one; a
// buffer submitted while one plays replaces it); and with no audio device the
// engine still starts, says so in the log, and every voice stays silent.
#include "audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <glog/logging.h>

struct IXAudio2 {
    bool silent = true;  // no device: every call succeeds and nothing sounds
    int channels = 0;    // mixer channels handed to source voices
};

struct IXAudio2MasteringVoice {
    IXAudio2* engine;
};

struct IXAudio2SourceVoice {
    IXAudio2* engine;
    int channel;
    Mix_Chunk chunk;  // points into the archive; the mixer never frees it
    int loops = 0;    // Mix_PlayChannel's count: -1 endless
    bool queued = false;
    bool started = false;  // the queued buffer has been handed to the mixer
    bool running = false;
};

namespace xaudio {
namespace {

constexpr HResult E_FAIL_ = static_cast<HResult>(0x80004005u);
constexpr int MIX_CHUNK_SAMPLES = 512;  // about 23 ms at 22100 Hz

bool audible(const IXAudio2SourceVoice* voice)
{
    return !voice->engine->silent;
}

}  // namespace

HResult createEngine(IXAudio2** engine)
{
    *engine = new IXAudio2();
    return 0;
}

HResult initialize(IXAudio2*, std::uint32_t, std::uint32_t)
{
    return 0;
}

HResult createMasteringVoice(IXAudio2* engine, IXAudio2MasteringVoice** voice, std::uint32_t,
                             std::uint32_t inputSampleRate, std::uint32_t, std::uint32_t)
{
    // No changes allowed: SDL converts the mixer's 8-bit mono to the device.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LOG(WARNING) << "オーディオを初期化できないため、音なしで続けます: " << SDL_GetError();
    } else if (Mix_OpenAudioDevice(static_cast<int>(inputSampleRate), AUDIO_U8, 1, MIX_CHUNK_SAMPLES, nullptr,
                                   0) != 0) {
        LOG(WARNING) << "オーディオデバイスを開けないため、音なしで続けます: " << Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else {
        Mix_AllocateChannels(0);
        engine->silent = false;
        LOG(INFO) << "オーディオデバイス: " << SDL_GetCurrentAudioDriver();
    }
    *voice = new IXAudio2MasteringVoice{engine};
    return 0;
}

HResult createSourceVoice(IXAudio2* engine, IXAudio2SourceVoice** voice, const WaveFormat& format, std::uint32_t,
                          float)
{
    // The device runs in the one format every sound has.
    if (format.formatTag != 1 || format.channels != 1 || format.bitsPerSample != 8) {
        return E_FAIL_;
    }
    auto* v = new IXAudio2SourceVoice();
    v->engine = engine;
    v->channel = engine->channels++;
    SDL_zero(v->chunk);
    v->chunk.volume = MIX_MAX_VOLUME;
    if (!engine->silent && Mix_AllocateChannels(engine->channels) != engine->channels) {
        engine->channels -= 1;
        delete v;
        return E_FAIL_;
    }
    *voice = v;
    return 0;
}

HResult submitSourceBuffer(IXAudio2SourceVoice* voice, const Buffer& buffer)
{
    if (audible(voice) && voice->started) {
        Mix_HaltChannel(voice->channel);
    }
    // Whole buffer only: the game never plays or loops a part of a sound.
    voice->chunk.abuf = const_cast<Uint8*>(buffer.audioData);
    voice->chunk.alen = buffer.audioBytes;
    voice->loops = buffer.loopCount == LOOP_INFINITE ? -1 : static_cast<int>(buffer.loopCount);
    voice->queued = true;
    voice->started = false;
    if (voice->running && audible(voice)) {
        Mix_PlayChannel(voice->channel, &voice->chunk, voice->loops);
        voice->started = true;
    }
    return 0;
}

HResult start(IXAudio2SourceVoice* voice, std::uint32_t, std::uint32_t)
{
    voice->running = true;
    if (!voice->queued || !audible(voice)) {
        return 0;
    }
    if (voice->started) {
        Mix_Resume(voice->channel);
    } else if (Mix_PlayChannel(voice->channel, &voice->chunk, voice->loops) < 0) {
        return E_FAIL_;
    } else {
        voice->started = true;
    }
    return 0;
}

HResult stop(IXAudio2SourceVoice* voice, std::uint32_t, std::uint32_t)
{
    // Stopping keeps the place, as XAudio2 does; a flush drops the buffer.
    voice->running = false;
    if (voice->started && audible(voice)) {
        Mix_Pause(voice->channel);
    }
    return 0;
}

HResult flushSourceBuffers(IXAudio2SourceVoice* voice)
{
    // A running voice keeps the buffer it is playing.
    if (voice->running) {
        return 0;
    }
    if (voice->started && audible(voice)) {
        Mix_HaltChannel(voice->channel);
    }
    voice->queued = false;
    voice->started = false;
    return 0;
}

void destroyVoice(IXAudio2SourceVoice* voice)
{
    if (audible(voice)) {
        Mix_HaltChannel(voice->channel);
    }
    delete voice;
}

void destroyVoice(IXAudio2MasteringVoice* voice)
{
    if (!voice->engine->silent) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        voice->engine->silent = true;
    }
    delete voice;
}

void release(IXAudio2* engine)
{
    delete engine;
}

}  // namespace xaudio
