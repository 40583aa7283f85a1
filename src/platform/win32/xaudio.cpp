// The engine calls of xaudio.h over XAudio2 2.7. Each is one COM call; the
// arguments come from audio.cpp unchanged. COM is initialised by the game's
// thread (GameThreadScope).
//   Implements: the engine calls of xaudio.h.
//   Cannot: run without COM on the calling thread.
//   Depends on: ole32, xaudio2_27.h (XAudio2 2.7 through COM).
#include "xaudio.h"

#include "xaudio2_27.h"

static_assert(sizeof(xaudio::HResult) == sizeof(HRESULT), "HRESULT is 32 bits");

namespace xaudio {

HResult createEngine(IXAudio2** engine)
{
    return CoCreateInstance(CLSID_XAudio2_27, nullptr, CLSCTX_INPROC_SERVER, IID_IXAudio2_27,
                            reinterpret_cast<void**>(engine));
}

HResult initialize(IXAudio2* engine, std::uint32_t flags, std::uint32_t processor)
{
    return engine->Initialize(flags, processor);
}

HResult createMasteringVoice(IXAudio2* engine, IXAudio2MasteringVoice** voice, std::uint32_t inputChannels,
                             std::uint32_t inputSampleRate, std::uint32_t flags, std::uint32_t deviceIndex)
{
    return engine->CreateMasteringVoice(voice, inputChannels, inputSampleRate, flags, deviceIndex, nullptr);
}

HResult createSourceVoice(IXAudio2* engine, IXAudio2SourceVoice** voice, const WaveFormat& format,
                          std::uint32_t flags, float maxFrequencyRatio)
{
    WAVEFORMATEX wfx;
    wfx.wFormatTag = format.formatTag;
    wfx.nChannels = format.channels;
    wfx.nSamplesPerSec = format.samplesPerSec;
    wfx.nAvgBytesPerSec = format.avgBytesPerSec;
    wfx.nBlockAlign = format.blockAlign;
    wfx.wBitsPerSample = format.bitsPerSample;
    wfx.cbSize = format.extraSize;
    return engine->CreateSourceVoice(voice, &wfx, flags, maxFrequencyRatio, nullptr, nullptr, nullptr);
}

HResult submitSourceBuffer(IXAudio2SourceVoice* voice, const Buffer& buffer)
{
    XAUDIO2_BUFFER xb;
    xb.Flags = buffer.flags;
    xb.AudioBytes = buffer.audioBytes;
    xb.pAudioData = buffer.audioData;
    xb.PlayBegin = buffer.playBegin;
    xb.PlayLength = buffer.playLength;
    xb.LoopBegin = buffer.loopBegin;
    xb.LoopLength = buffer.loopLength;
    xb.LoopCount = buffer.loopCount;
    xb.pContext = buffer.context;
    // The engine copies the description; the samples themselves stay in place.
    return voice->SubmitSourceBuffer(&xb, nullptr);
}

HResult start(IXAudio2SourceVoice* voice, std::uint32_t flags, std::uint32_t operationSet)
{
    return voice->Start(flags, operationSet);
}

HResult stop(IXAudio2SourceVoice* voice, std::uint32_t flags, std::uint32_t operationSet)
{
    return voice->Stop(flags, operationSet);
}

HResult flushSourceBuffers(IXAudio2SourceVoice* voice)
{
    return voice->FlushSourceBuffers();
}

void destroyVoice(IXAudio2SourceVoice* voice)
{
    voice->DestroyVoice();
}

void destroyVoice(IXAudio2MasteringVoice* voice)
{
    voice->DestroyVoice();
}

void release(IXAudio2* engine)
{
    engine->Release();
}

}  // namespace xaudio
