// The game's sound output over XAudio2 2.7: the engine with a mastering voice
// at the game's rate, one source voice per sound in the one format every
// sound has, a whole-buffer submission played once or looped endlessly. Plain
// C++ over the calls of xaudio.h, so the native tests run it against a
// recording engine.
//   Implements: the sound output and its voices (audio.h).
//   Cannot: mix itself: XAudio2 mixes; a voice plays one format only.
//   Depends on: xaudio.h (XAudio2 2.7), glog.
#include "audio.h"

#include <glog/logging.h>

#include "xaudio.h"

namespace {

bool failedHr(xaudio::HResult hr)
{
    return hr < 0;
}

// 8-bit mono PCM at the output's rate.
xaudio::WaveFormat playbackFormat(std::uint32_t sampleRate)
{
    return {
        1,           // PCM
        1,           // mono
        sampleRate,  // 22100, not the 22050 the recordings declare
        sampleRate,  // one byte per sample
        1,
        8,
        0,
    };
}

}  // namespace

SoundOutput* openSoundOutput(std::uint32_t sampleRate)
{
    IXAudio2* engine = nullptr;
    if (failedHr(xaudio::createEngine(&engine))) {
        LOG(ERROR) << "XAudio2Create()に失敗しました";
        return nullptr;
    }
    if (failedHr(xaudio::initialize(engine, 0, xaudio::DEFAULT_PROCESSOR))) {
        xaudio::release(engine);
        LOG(ERROR) << "XAudio2Create()に失敗しました";
        return nullptr;
    }
    IXAudio2MasteringVoice* mastering = nullptr;
    if (failedHr(xaudio::createMasteringVoice(engine, &mastering, 0, sampleRate, 0, 0))) {
        xaudio::release(engine);
        return nullptr;
    }
    return new SoundOutput{engine, mastering, sampleRate};
}

void closeSoundOutput(SoundOutput* output)
{
    xaudio::destroyVoice(output->mastering);
    xaudio::release(output->engine);
    delete output;
}

SoundVoice* openSoundVoice(SoundOutput* output)
{
    IXAudio2SourceVoice* source = nullptr;
    if (failedHr(xaudio::createSourceVoice(output->engine, &source, playbackFormat(output->sampleRate), 0, 2.0f))) {
        LOG(ERROR) << "CreateSourceVoice()呼び出しに失敗しました";
        return nullptr;
    }
    return new SoundVoice{source};
}

void closeSoundVoice(SoundVoice* voice)
{
    xaudio::destroyVoice(voice->source);
    delete voice;
}

void playSoundVoice(SoundVoice* voice, const std::uint8_t* samples, std::uint32_t bytes, bool loop)
{
    const xaudio::Buffer buffer = {
        xaudio::END_OF_STREAM,
        bytes,
        samples,
        0,
        0,  // play the whole buffer
        0,
        0,  // loop the whole buffer
        loop ? xaudio::LOOP_INFINITE : 0,
        nullptr,
    };
    if (failedHr(xaudio::submitSourceBuffer(voice->source, buffer))) {
        LOG(ERROR) << "SubmitSourceBuffer()呼び出しに失敗しました";
        return;
    }
    if (failedHr(xaudio::start(voice->source, 0, xaudio::COMMIT_NOW))) {
        LOG(ERROR) << "Start()呼び出しに失敗しました";
    }
}

void stopSoundVoice(SoundVoice* voice)
{
    // Stopping an idle voice is harmless; nothing to report.
    xaudio::stop(voice->source, 0, xaudio::COMMIT_NOW);
    xaudio::flushSourceBuffers(voice->source);
}
