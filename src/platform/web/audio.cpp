// The game's sound output over WebAudio. Each voice plays the sounds queued
// on it one after the other through an AudioBufferSourceNode; WebAudio mixes
// the voices. Browsers let a page's sound start only with a
// user gesture, so the audio context is made at the first click or key (and
// making one can take a second on a machine without a sound device, which
// must not delay the first picture): until then voices keep what they were
// asked to play, and start it from its first sample then.
// The program's archive holds the sounds silent: the page renders them from
// their scores after the title shows (index.html, synth_worker.cpp) and
// hands each over as it is ready (Module.koloSoundArrived). A voice asked to
// play a sound not there yet keeps the request and plays it when the sound
// arrives, if nothing stopped it meanwhile; the game never waits for one.
// The context runs at 22100 Hz only where the browser allows that rate
// (elsewhere at its own, resampling the sounds).
//   Implements: the sound output and its voices (audio.h).
//   Cannot: sound before the page's first click or key.
//   Depends on: WebAudio through EM_JS.
#include "audio.h"

#include <emscripten/emscripten.h>
#include <glog/logging.h>

#include <string>

#include "web.h"

// The output is Module.koloAudio; a voice is a number on the JavaScript side.
struct SoundOutput {};
struct SoundVoice {
    int id;
};

namespace {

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

SoundOutput g_output;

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

SoundOutput* openSoundOutput(std::uint32_t sampleRate)
{
    if (!jsSetUpAudio(static_cast<int>(sampleRate))) {
        LOG(ERROR) << "このブラウザにはWebAudioがありません";
        return nullptr;
    }
    return &g_output;
}

void closeSoundOutput(SoundOutput*)
{
    jsCloseContext();
}

// Every voice plays the one fixed format, which the buffers are made for.
SoundVoice* openSoundVoice(SoundOutput*)
{
    return new SoundVoice{jsCreateVoice()};
}

void closeSoundVoice(SoundVoice* voice)
{
    jsStop(voice->id);
    jsFlush(voice->id);
    delete voice;
}

void playSoundVoice(SoundVoice* voice, const std::uint8_t* samples, std::uint32_t bytes, bool loop)
{
    jsSubmit(voice->id, samples, static_cast<int>(bytes), loop ? 1 : 0);
    jsStart(voice->id);
}

void stopSoundVoice(SoundVoice* voice)
{
    jsStop(voice->id);
    jsFlush(voice->id);
}
