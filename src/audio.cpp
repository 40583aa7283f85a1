#include "audio.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

Audio* g_pAudio = nullptr;
std::vector<AudioWave*> g_waves;

namespace {

bool failedHr(xaudio::HResult hr)
{
    return hr < 0;
}

// Loading and unloading the bank are steps of the application's start-up and
// shut-down, so their lines carry the application's source name.
#define LOG_AS_APP(severity) google::LogMessage("app.cpp", __LINE__, google::GLOG_##severity).stream()

constexpr xaudio::WaveFormat PLAYBACK_FORMAT = {
    1,                  // PCM
    1,                  // mono
    AUDIO_SAMPLE_RATE,  // 22100, not the 22050 the recordings declare
    AUDIO_SAMPLE_RATE,  // one byte per sample
    1,
    8,
    0,
};

std::uint32_t readU32le(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

Result Audio::create()
{
    if (m_xaudio) {
        return RES_E_ALREADY_CREATED;
    }
    IXAudio2* engine = nullptr;
    if (failedHr(xaudio::createEngine(&engine))) {
        LOG(ERROR) << "XAudio2Create()に失敗しました";
        return RES_E_FAIL;
    }
    if (failedHr(xaudio::initialize(engine, 0, xaudio::DEFAULT_PROCESSOR))) {
        xaudio::release(engine);
        LOG(ERROR) << "XAudio2Create()に失敗しました";
        return RES_E_FAIL;
    }
    IXAudio2MasteringVoice* mastering = nullptr;
    if (failedHr(xaudio::createMasteringVoice(engine, &mastering, 0, AUDIO_SAMPLE_RATE, 0, 0))) {
        xaudio::release(engine);
        return RES_E_FAIL;
    }
    m_xaudio = engine;
    m_masteringVoice = mastering;
    return RES_OK;
}

Result Audio::destroy()
{
    if (!m_xaudio) {
        return RES_E_NOT_CREATED;
    }
    if (m_masteringVoice) {
        xaudio::destroyVoice(m_masteringVoice);
        m_masteringVoice = nullptr;
    }
    xaudio::release(m_xaudio);
    m_xaudio = nullptr;
    return RES_OK;
}

AudioWave* Audio::createWave(const void* file, std::size_t fileSize)
{
    AudioWave* wave = new AudioWave;
    if (failed(wave->create(m_xaudio, file, fileSize))) {
        delete wave;
        return nullptr;
    }
    return wave;
}

Result AudioWave::create(IXAudio2* engine, const void* file, std::size_t fileSize)
{
    if (m_voice) {
        return RES_E_ALREADY_CREATED;
    }
    if (!engine) {
        return RES_E_NOT_CREATED;
    }
    // The mixing thread reads m_bytes from m_data: it must stay inside the file,
    // whatever the word at byte 40 claims.
    if (!file || fileSize < WAVE_DATA_OFFSET) {
        LOG(ERROR) << "WAVファイルが短すぎます: " << fileSize << "バイト";
        return RES_E_FAIL;
    }
    IXAudio2SourceVoice* voice = nullptr;
    if (failedHr(xaudio::createSourceVoice(engine, &voice, PLAYBACK_FORMAT, 0, 2.0f))) {
        LOG(ERROR) << "CreateSourceVoice()呼び出しに失敗しました";
        return RES_E_FAIL;
    }
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(file);
    const std::size_t stored = fileSize - WAVE_DATA_OFFSET;
    m_voice = voice;
    m_data = bytes + WAVE_DATA_OFFSET;
    m_bytes = static_cast<std::uint32_t>(std::min<std::size_t>(readU32le(bytes + WAVE_SIZE_OFFSET), stored));
    return RES_OK;
}

void AudioWave::play(bool loop)
{
    const xaudio::Buffer buffer = {
        xaudio::END_OF_STREAM,
        m_bytes,
        m_data,
        0,
        0,  // play the whole buffer
        0,
        0,  // loop the whole buffer
        loop ? xaudio::LOOP_INFINITE : 0,
        nullptr,
    };
    if (failedHr(xaudio::submitSourceBuffer(m_voice, buffer))) {
        LOG(ERROR) << "SubmitSourceBuffer()呼び出しに失敗しました";
        return;
    }
    if (failedHr(xaudio::start(m_voice, 0, xaudio::COMMIT_NOW))) {
        LOG(ERROR) << "Start()呼び出しに失敗しました";
    }
}

void AudioWave::stop()
{
    // Stopping an idle voice is harmless; nothing to report.
    xaudio::stop(m_voice, 0, xaudio::COMMIT_NOW);
    xaudio::flushSourceBuffers(m_voice);
}

bool loadSoundBank(const AssetLookup& find)
{
    g_waves.reserve(g_waves.size() + SND_COUNT);
    for (const SoundName& name : SOUND_NAMES) {
        std::size_t size = 0;
        const void* file = find(name.key, std::strlen(name.key), &size);
        if (!file) {
            LOG_AS_APP(ERROR) << "ファイル「" << name.key << "」の読み込みに失敗しました";
            return false;
        }
        AudioWave* wave = g_pAudio->createWave(file, size);
        if (!wave) {
            LOG_AS_APP(ERROR) << "createWaveに失敗しました";
            return false;
        }
        g_waves.push_back(wave);
    }
    return true;
}

void unloadSoundBank()
{
    // Voices go before the mastering voice they send to.
    while (!g_waves.empty()) {
        AudioWave* wave = g_waves.back();
        g_waves.pop_back();
        if (wave->m_voice) {
            xaudio::destroyVoice(wave->m_voice);
            wave->m_voice = nullptr;
        }
        delete wave;
    }
    if (g_pAudio) {
        if (failed(g_pAudio->destroy())) {
            LOG_AS_APP(ERROR) << "Audioの破棄に失敗しました";
        }
        delete g_pAudio;
        g_pAudio = nullptr;
    }
}

void playSound(Sound s, bool loop)
{
    // Outside start-up..shut-down (game logic under test) there is no bank.
    if (static_cast<std::size_t>(s) >= g_waves.size()) {
        return;
    }
    AudioWave* wave = g_waves[s];
    wave->stop();
    wave->play(loop);
}

void stopSound(Sound s)
{
    if (static_cast<std::size_t>(s) >= g_waves.size()) {
        return;
    }
    g_waves[s]->stop();
}
