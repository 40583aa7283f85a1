// The null platform's sound output (audio.h): voices that play nothing and
// record what they were asked to do (null_platform.h), for the tests of the
// game's sounds and the soak's checks that every voice is closed.
//   Implements: the sound output and its voices.
//   Cannot: make a sound; let time pass, so a voice plays until it is stopped.
//   Depends on: null_platform.h, glog.
#include "audio.h"

#include <list>

#include <glog/logging.h>

#include "null_platform.h"

struct SoundOutput {
    std::uint32_t sampleRate = 0;
    int openVoices = 0;
    bool closed = false;
};

struct SoundVoice {
    SoundOutput* output = nullptr;
    NullVoiceState state;
};

namespace {

// Every output and voice ever opened since the reset, so that a call on a
// closed one is seen rather than touching freed memory.
std::list<SoundOutput> s_outputs;
std::list<SoundVoice> s_voices;
std::vector<std::string> s_misuse;

bool usable(const SoundVoice* voice, const char* call)
{
    if (voice->state.closed) {
        s_misuse.push_back(std::string(call) + " on a closed voice");
        return false;
    }
    return true;
}

}  // namespace

void resetNullSound()
{
    s_outputs.clear();
    s_voices.clear();
    s_misuse.clear();
}

SoundOutput* openSoundOutput(std::uint32_t sampleRate)
{
    if (g_nullPlatform.failSoundOutput) {
        LOG(ERROR) << "音声出力を開けませんでした";
        return nullptr;
    }
    SoundOutput& output = s_outputs.emplace_back();
    output.sampleRate = sampleRate;
    return &output;
}

void closeSoundOutput(SoundOutput* output)
{
    if (output->closed) {
        s_misuse.push_back("an output closed twice");
        return;
    }
    if (output->openVoices != 0) {
        s_misuse.push_back("an output closed before its voices");
    }
    output->closed = true;
}

SoundVoice* openSoundVoice(SoundOutput* output)
{
    if (output->closed) {
        s_misuse.push_back("a voice opened on a closed output");
        return nullptr;
    }
    g_nullPlatform.voicesOpened += 1;
    if (g_nullPlatform.voicesOpened == g_nullPlatform.failVoiceOpen) {
        LOG(ERROR) << "ボイスを開けませんでした";
        return nullptr;
    }
    SoundVoice& voice = s_voices.emplace_back();
    voice.output = output;
    output->openVoices += 1;
    return &voice;
}

void closeSoundVoice(SoundVoice* voice)
{
    if (!usable(voice, "close")) {
        return;
    }
    voice->state.closed = true;
    voice->state.playing = false;
    voice->output->openVoices -= 1;
}

void playSoundVoice(SoundVoice* voice, const std::uint8_t* samples, std::uint32_t bytes, bool loop)
{
    if (!usable(voice, "play")) {
        return;
    }
    NullVoiceState& s = voice->state;
    s.playing = true;
    s.loop = loop;
    s.samples = samples;
    s.bytes = bytes;
    s.plays += 1;
}

void stopSoundVoice(SoundVoice* voice)
{
    if (!usable(voice, "stop")) {
        return;
    }
    voice->state.playing = false;
}

NullVoiceState nullVoiceState(const SoundVoice* voice)
{
    return voice ? voice->state : NullVoiceState{};
}

void clearSoundRecord()
{
    for (SoundVoice& voice : s_voices) {
        voice.state.plays = 0;
    }
}

bool nullSoundReleased()
{
    for (const SoundOutput& output : s_outputs) {
        if (!output.closed) {
            return false;
        }
    }
    for (const SoundVoice& voice : s_voices) {
        if (!voice.state.closed) {
            return false;
        }
    }
    return true;
}

const std::vector<std::string>& nullSoundMisuse()
{
    return s_misuse;
}
