#pragma once

// Recording stand-in for the XAudio2 engine under the Windows build's sound
// output (src/platform/win32/xaudio.h, namespace xaudio), which the native
// tests run. It records every call, models each source voice's queue and
// running state, and can be told to fail a given call.

#include <cstdint>
#include <string>
#include <vector>

#include "audio.h"
#include "platform/win32/xaudio.h"

namespace fake_xaudio {

struct Call {
    std::string op;                   // COM method name, e.g. "SubmitSourceBuffer"
    const void* target = nullptr;     // engine or voice it went to; null for CoCreateInstance
    std::vector<std::uint32_t> args;  // integer arguments in order
    xaudio::WaveFormat format{};      // CreateSourceVoice
    float maxFrequencyRatio = 0.0f;   // CreateSourceVoice
    xaudio::Buffer buffer{};          // SubmitSourceBuffer
};

struct VoiceState {
    bool running = false;
    std::vector<xaudio::Buffer> queued;
    bool destroyed = false;
};

// Forgets calls, failures and objects (frees them).
void reset();
// The nth call (from 1, counted since reset) of op fails with E_FAIL.
void failCall(const std::string& op, int nth = 1);

const std::vector<Call>& calls();
std::vector<std::string> ops();  // the op names of calls()
void clearCalls();

VoiceState voiceState(const IXAudio2SourceVoice* voice);
// The state of a sound's voice (an AudioWave's m_voice).
VoiceState voiceState(const SoundVoice* voice);
// Every engine released and every voice destroyed.
bool allReleased();
// Calls made on released or destroyed objects, or released twice.
const std::vector<std::string>& misuse();

}  // namespace fake_xaudio
