#include "audio.h"
#include "little_endian.h"

#include <glog/logging.h>

#include <algorithm>
#include <cstring>

Audio* g_pAudio = nullptr;
std::vector<AudioWave*> g_waves;

namespace {

// Loading and unloading the bank are steps of the application's start-up and
// shut-down, so their lines carry the application's source name.
#define LOG_AS_APP(severity) google::LogMessage("app.cpp", __LINE__, google::GLOG_##severity).stream()

}  // namespace

Result Audio::create()
{
    if (m_output) {
        return RES_E_ALREADY_CREATED;
    }
    // The output runs at the sounds' own rate.
    m_output = openSoundOutput(AUDIO_SAMPLE_RATE);
    return m_output ? RES_OK : RES_E_FAIL;
}

Result Audio::destroy()
{
    if (!m_output) {
        return RES_E_NOT_CREATED;
    }
    closeSoundOutput(m_output);
    m_output = nullptr;
    return RES_OK;
}

AudioWave* Audio::createWave(const void* file, std::size_t fileSize)
{
    AudioWave* wave = new AudioWave;
    if (failed(wave->create(m_output, file, fileSize))) {
        delete wave;
        return nullptr;
    }
    return wave;
}

Result AudioWave::create(SoundOutput* output, const void* file, std::size_t fileSize)
{
    if (m_voice) {
        return RES_E_ALREADY_CREATED;
    }
    if (!output) {
        return RES_E_NOT_CREATED;
    }
    // The output reads m_bytes from m_data while the sound plays: it must stay
    // inside the file, whatever the word at byte 40 claims.
    if (!file || fileSize < WAVE_DATA_OFFSET) {
        LOG(ERROR) << "WAVファイルが短すぎます: " << fileSize << "バイト";
        return RES_E_FAIL;
    }
    SoundVoice* voice = openSoundVoice(output);
    if (!voice) {
        return RES_E_FAIL;
    }
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(file);
    const std::size_t stored = fileSize - WAVE_DATA_OFFSET;
    m_voice = voice;
    m_data = bytes + WAVE_DATA_OFFSET;
    m_bytes = static_cast<std::uint32_t>(std::min<std::size_t>(le::get32(bytes + WAVE_SIZE_OFFSET), stored));
    return RES_OK;
}

void AudioWave::play(bool loop)
{
    playSoundVoice(m_voice, m_data, m_bytes, loop);
}

void AudioWave::stop()
{
    stopSoundVoice(m_voice);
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
    // Voices go before the output they play through.
    while (!g_waves.empty()) {
        AudioWave* wave = g_waves.back();
        g_waves.pop_back();
        if (wave->m_voice) {
            closeSoundVoice(wave->m_voice);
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
