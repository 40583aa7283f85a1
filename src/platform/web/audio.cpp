// The engine calls of audio.h over WebAudio. Each source voice plays the
// buffers queued on it one after the other through an AudioBufferSourceNode;
// WebAudio mixes the voices. Browsers let a page's sound start only with a
// user gesture, so the audio context is made at the first click or key (and
// making one can take a second on a machine without a sound device, which
// must not delay the first picture): until then voices keep what they were
// asked to play, and start it from its first sample then.
// The program's archive holds the sounds silent: the page renders them from
// their scores after the title shows (index.html, synth_worker.cpp) and
// hands each over as it is ready (Module.koloSoundArrived). A voice asked to
// play a sound not there yet keeps the request and plays it when the sound
// arrives, if nothing stopped it meanwhile; the game never waits for one.
// Limits: Stop does not keep a voice's position (the game always flushes
// after it), and the context runs at 22100 Hz only where the browser allows
// that rate (elsewhere at its own, resampling the sounds).
#include "audio.h"

#include <emscripten/emscripten.h>

#include <string>

#include "web.h"

// The engine's objects are numbers on the JavaScript side.
struct IXAudio2 {
    int id;
};
struct IXAudio2MasteringVoice {
    int id;
};
struct IXAudio2SourceVoice {
    int id;
};

namespace {

constexpr xaudio::HResult E_FAIL = static_cast<xaudio::HResult>(0x80004005u);

EM_JS(int, jsSetUpAudio, (int sampleRate), {
    if (!(window.AudioContext || window.webkitAudioContext)) {
        return 0;
    }
    // names: a voice's sound (nameSoundVoices); arrived: the samples the page
    // rendered, by sound name.
    Module.koloAudio = {context: null, rate: sampleRate, voices: [], buffers: new Map(), started: false,
                        names: [], arrived: new Map()};
    // Plays a voice's next queued buffer, whole or looped.
    const audio = Module.koloAudio;
    Module.koloPlayNext = function(v) {
        if (!audio.context) {
            return;
        }
        const next = v.waiting || v.queue.shift();
        v.waiting = null;
        if (!next) {
            return;
        }
        // One AudioBuffer per sound, made at its first play: 8-bit unsigned
        // mono samples at the game's rate, those the page rendered for a
        // named voice, otherwise read in place from the archive.
        const name = audio.names[audio.voices.indexOf(v)];
        let bytes = HEAPU8.subarray(next.data, next.data + next.bytes);
        if (name) {
            bytes = audio.arrived.get(name);
            if (!bytes) {
                v.waiting = next;
                return;
            }
        }
        const key = name || next.data + ':' + next.bytes;
        let buffer = audio.buffers.get(key);
        if (!buffer) {
            buffer = audio.context.createBuffer(1, Math.max(bytes.length, 1), audio.rate);
            const samples = buffer.getChannelData(0);
            for (let i = 0; i < bytes.length; ++i) {
                samples[i] = (bytes[i] - 128) / 128;
            }
            audio.buffers.set(key, buffer);
        }
        const node = audio.context.createBufferSource();
        node.buffer = buffer;
        node.loop = next.loop;
        node.connect(audio.context.destination);
        node.onended = () => {
            if (v.node === node) {
                v.node = null;
                if (v.running) {
                    Module.koloPlayNext(v);
                }
            }
        };
        v.node = node;
        node.start();
    };
    // A sound the page has rendered: voices waiting for it play it now.
    Module.koloSoundArrived = function(name, samples) {
        audio.arrived.set(name, samples);
        audio.voices.forEach((v, i) => {
            if (audio.names[i] === name && v.running && v.waiting && !v.node) {
                Module.koloPlayNext(v);
            }
        });
    };
    return 1;
});

EM_JS(int, jsCreateVoice, (), {
    const audio = Module.koloAudio;
    audio.voices.push({queue: [], node: null, running: false, waiting: null});
    return audio.voices.length - 1;
});

EM_JS(void, jsNameVoice, (int id, const char* name), {
    Module.koloAudio.names[id] = UTF8ToString(name);
});

EM_JS(void, jsSubmit, (int id, const void* data, int bytes, int loop), {
    const audio = Module.koloAudio;
    const voice = audio.voices[id];
    voice.queue.push({data: data, bytes: bytes, loop: loop != 0});
    if (voice.running && !voice.node) {
        Module.koloPlayNext(voice);
    }
});

EM_JS(void, jsStart, (int id), {
    const voice = Module.koloAudio.voices[id];
    voice.running = true;
    if (!voice.node) {
        Module.koloPlayNext(voice);
    }
});

EM_JS(void, jsStop, (int id), {
    const voice = Module.koloAudio.voices[id];
    voice.running = false;
    voice.waiting = null;
    if (voice.node) {
        const node = voice.node;
        voice.node = null;
        node.onended = null;
        node.stop();
        node.disconnect();
    }
});

EM_JS(void, jsFlush, (int id), { Module.koloAudio.voices[id].queue = []; });

EM_JS(void, jsCloseContext, (), {
    const audio = Module.koloAudio;
    if (audio.context) {
        audio.context.close();
    }
    audio.voices = [];
    audio.buffers.clear();
});

// Every click, tap or key tries to start the sound until it runs: some keys
// (Esc, Alt) are no user gesture to the browser, which then keeps the context
// suspended. Returns 1 for the first gesture the browser counts, which is the
// sound's and not the game's.
EM_JS(int, jsStartOnGesture, (), {
    const audio = Module.koloAudio;
    if (!audio || audio.failed) {
        return 0;
    }
    const counted = !navigator.userActivation || navigator.userActivation.isActive;
    if (!audio.context) {
        const Context = window.AudioContext || window.webkitAudioContext;
        try {
            audio.context = new Context({sampleRate: audio.rate});
        } catch (e) {
            try {
                audio.context = new Context();
            } catch (e2) {
                Module.koloLogError('the sound cannot start: ' + e2.name + ' ' + e2.message);
                audio.failed = true;
                return 1;
            }
        }
        for (const voice of audio.voices) {
            if (voice.running && !voice.node) {
                Module.koloPlayNext(voice);
            }
        }
        if (audio.held) {
            audio.context.suspend().catch(() => {});
        }
    }
    if (audio.context.state != 'running' && audio.context.state != 'closed' && !audio.held) {
        audio.context.resume().catch((e) => {
            if (counted) {
                Module.koloLogError('the sound cannot start: ' + e.name + ' ' + e.message);
            }
        });
    }
    if (!counted || audio.started) {
        return 0;
    }
    audio.started = true;
    return 1;
});

EM_JS(void, jsHoldSound, (int on), {
    const audio = Module.koloAudio;
    if (!audio) {
        return;
    }
    audio.held = on != 0;
    if (audio.context && audio.context.state != 'closed') {
        (audio.held ? audio.context.suspend() : audio.context.resume()).catch(() => {});
    }
});

IXAudio2 g_engine{0};
IXAudio2MasteringVoice g_mastering{0};

}  // namespace

bool startAudioOnGesture()
{
    return jsStartOnGesture() != 0;
}

void holdSound(bool on)
{
    jsHoldSound(on ? 1 : 0);
}

void nameSoundVoices()
{
    for (std::size_t i = 0; i < g_waves.size() && i < SND_COUNT; ++i) {
        if (g_waves[i] && g_waves[i]->m_voice) {
            // The archive's key without ".wav": the name of the sound's score.
            const std::string key = SOUND_NAMES[i].key;
            jsNameVoice(g_waves[i]->m_voice->id, key.substr(0, key.size() - 4).c_str());
        }
    }
}

namespace xaudio {

HResult createEngine(IXAudio2** engine)
{
    if (!jsSetUpAudio(AUDIO_SAMPLE_RATE)) {
        return E_FAIL;
    }
    *engine = &g_engine;
    return 0;
}

HResult initialize(IXAudio2*, std::uint32_t, std::uint32_t)
{
    return 0;
}

// The context's destination is the mastering voice.
HResult createMasteringVoice(IXAudio2*, IXAudio2MasteringVoice** voice, std::uint32_t, std::uint32_t, std::uint32_t,
                             std::uint32_t)
{
    *voice = &g_mastering;
    return 0;
}

// Every voice plays the one fixed format, which the buffers are made for.
HResult createSourceVoice(IXAudio2*, IXAudio2SourceVoice** voice, const WaveFormat&, std::uint32_t, float)
{
    *voice = new IXAudio2SourceVoice{jsCreateVoice()};
    return 0;
}

HResult submitSourceBuffer(IXAudio2SourceVoice* voice, const Buffer& buffer)
{
    jsSubmit(voice->id, buffer.audioData, static_cast<int>(buffer.audioBytes), buffer.loopCount == LOOP_INFINITE);
    return 0;
}

HResult start(IXAudio2SourceVoice* voice, std::uint32_t, std::uint32_t)
{
    jsStart(voice->id);
    return 0;
}

HResult stop(IXAudio2SourceVoice* voice, std::uint32_t, std::uint32_t)
{
    jsStop(voice->id);
    return 0;
}

HResult flushSourceBuffers(IXAudio2SourceVoice* voice)
{
    jsFlush(voice->id);
    return 0;
}

void destroyVoice(IXAudio2SourceVoice* voice)
{
    jsStop(voice->id);
    jsFlush(voice->id);
    delete voice;
}

void destroyVoice(IXAudio2MasteringVoice*) {}

void release(IXAudio2*)
{
    jsCloseContext();
}

}  // namespace xaudio
