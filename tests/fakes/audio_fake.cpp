/*
 * Answers the xaudio calls from one in-memory World instead of a sound device. A call on an engine
 * or voice first notes misuse if that object is already released or destroyed, then goes through
 * record, which logs it and says whether it fails. Calls that return a result change state only
 * when they succeed; destroying and releasing take effect regardless. World owns the objects until
 * reset, so the flags of a destroyed one can still be read. Nothing here locks, so calls must not
 * overlap between threads.
 */
#include "fakes/audio_fake.h"

#include <map>
#include <memory>
#include <set>
#include <utility>

struct IXAudio2 {
    bool released = false;
};

struct IXAudio2MasteringVoice {
    bool destroyed = false;
};

struct IXAudio2SourceVoice {
    fake_xaudio::VoiceState state;
};

namespace fake_xaudio {
namespace {

constexpr xaudio::HResult E_FAIL_ = static_cast<xaudio::HResult>(0x80004005u);

struct World {
    std::vector<Call> calls;
    // Counted apart from calls, so clearCalls does not change which nth call fails.
    std::map<std::string, int> counts;
    std::set<std::pair<std::string, int>> failures;
    std::vector<std::string> misuse;
    // Held by pointer so that handles given to callers stay valid while the vector grows.
    std::vector<std::unique_ptr<IXAudio2>> engines;
    std::vector<std::unique_ptr<IXAudio2MasteringVoice>> masters;
    std::vector<std::unique_ptr<IXAudio2SourceVoice>> sources;
};

World& world()
{
    static World w;
    return w;
}

// Records the call; true when it is to fail.
bool record(Call call)
{
    World& w = world();
    const int n = ++w.counts[call.op];
    // With failCall("Start", 2), the first Start gives n = 1 and passes, the second matches and
    // fails, and the third passes again. Failed calls are logged too.
    const bool fail = w.failures.count({call.op, n}) > 0;
    w.calls.push_back(std::move(call));
    return fail;
}

Call make(const char* op, const void* target, std::vector<std::uint32_t> args = {})
{
    Call c;
    c.op = op;
    c.target = target;
    c.args = std::move(args);
    return c;
}

void checkLive(const char* op, const IXAudio2* engine)
{
    // Only noted; the call still goes ahead.
    if (engine->released) world().misuse.push_back(std::string(op) + " on a released engine");
}

void checkLive(const char* op, const IXAudio2SourceVoice* voice)
{
    if (voice->state.destroyed) world().misuse.push_back(std::string(op) + " on a destroyed voice");
}

}  // namespace

void reset()
{
    // Frees the engines and voices, so pointers obtained before this must not be used afterwards.
    world() = World{};
}

void failCall(const std::string& op, int nth)
{
    // Calls already made count: after one Stop, nth = 1 can no longer match and nth = 2 hits the
    // next Stop.
    world().failures.insert({op, nth});
}

const std::vector<Call>& calls()
{
    // Refers to the live log, which later calls grow and clearCalls empties.
    return world().calls;
}

std::vector<std::string> ops()
{
    std::vector<std::string> names;
    for (const Call& c : world().calls)
        names.push_back(c.op);
    return names;
}

void clearCalls()
{
    world().calls.clear();
}

VoiceState voiceState(const IXAudio2SourceVoice* voice)
{
    return voice->state;
}

VoiceState voiceState(const SoundVoice* voice)
{
    return voiceState(voice->source);
}

bool allReleased()
{
    // Also true when nothing was created since reset.
    for (const auto& e : world().engines)
        if (!e->released) return false;
    for (const auto& m : world().masters)
        if (!m->destroyed) return false;
    for (const auto& s : world().sources)
        if (!s->state.destroyed) return false;
    return true;
}

const std::vector<std::string>& misuse()
{
    return world().misuse;
}

}  // namespace fake_xaudio

namespace xaudio {

using fake_xaudio::make;
using fake_xaudio::record;
using fake_xaudio::world;

HResult createEngine(IXAudio2** engine)
{
    // On failure no object is made and *engine is left as it was.
    if (record(make("CoCreateInstance", nullptr))) return fake_xaudio::E_FAIL_;
    world().engines.push_back(std::make_unique<IXAudio2>());
    *engine = world().engines.back().get();
    return 0;
}

HResult initialize(IXAudio2* engine, std::uint32_t flags, std::uint32_t processor)
{
    fake_xaudio::checkLive("Initialize", engine);
    return record(make("Initialize", engine, {flags, processor})) ? fake_xaudio::E_FAIL_ : 0;
}

HResult createMasteringVoice(IXAudio2* engine, IXAudio2MasteringVoice** voice, std::uint32_t inputChannels,
                             std::uint32_t inputSampleRate, std::uint32_t flags, std::uint32_t deviceIndex)
{
    fake_xaudio::checkLive("CreateMasteringVoice", engine);
    if (record(make("CreateMasteringVoice", engine, {inputChannels, inputSampleRate, flags, deviceIndex})))
        return fake_xaudio::E_FAIL_;
    world().masters.push_back(std::make_unique<IXAudio2MasteringVoice>());
    *voice = world().masters.back().get();
    return 0;
}

HResult createSourceVoice(IXAudio2* engine, IXAudio2SourceVoice** voice, const WaveFormat& format,
                          std::uint32_t flags, float maxFrequencyRatio)
{
    fake_xaudio::checkLive("CreateSourceVoice", engine);
    // make fills in only integer arguments, so the format and ratio are added before record logs
    // the call.
    fake_xaudio::Call c = make("CreateSourceVoice", engine, {flags});
    c.format = format;
    c.maxFrequencyRatio = maxFrequencyRatio;
    if (record(std::move(c))) return fake_xaudio::E_FAIL_;
    world().sources.push_back(std::make_unique<IXAudio2SourceVoice>());
    *voice = world().sources.back().get();
    return 0;
}

HResult submitSourceBuffer(IXAudio2SourceVoice* voice, const Buffer& buffer)
{
    fake_xaudio::checkLive("SubmitSourceBuffer", voice);
    fake_xaudio::Call c = make("SubmitSourceBuffer", voice);
    c.buffer = buffer;
    if (record(std::move(c))) return fake_xaudio::E_FAIL_;
    // Nothing here plays buffers, so the queue shrinks only on a flush or when the voice is
    // destroyed.
    voice->state.queued.push_back(buffer);
    return 0;
}

HResult start(IXAudio2SourceVoice* voice, std::uint32_t flags, std::uint32_t operationSet)
{
    fake_xaudio::checkLive("Start", voice);
    if (record(make("Start", voice, {flags, operationSet}))) return fake_xaudio::E_FAIL_;
    voice->state.running = true;
    return 0;
}

HResult stop(IXAudio2SourceVoice* voice, std::uint32_t flags, std::uint32_t operationSet)
{
    fake_xaudio::checkLive("Stop", voice);
    if (record(make("Stop", voice, {flags, operationSet}))) return fake_xaudio::E_FAIL_;
    voice->state.running = false;
    return 0;
}

HResult flushSourceBuffers(IXAudio2SourceVoice* voice)
{
    fake_xaudio::checkLive("FlushSourceBuffers", voice);
    if (record(make("FlushSourceBuffers", voice))) return fake_xaudio::E_FAIL_;
    // Like XAudio2: a running voice keeps the buffer it is playing.
    std::vector<Buffer>& q = voice->state.queued;
    // With three buffers queued, a running voice keeps the first and drops two; a stopped one
    // drops all three. The empty check keeps begin() + 1 from passing the end.
    q.erase(voice->state.running && !q.empty() ? q.begin() + 1 : q.begin(), q.end());
    return 0;
}

void destroyVoice(IXAudio2SourceVoice* voice)
{
    fake_xaudio::checkLive("DestroyVoice", voice);
    // There is no result to return, so a failure set for this call is ignored.
    record(make("DestroyVoice", voice));
    voice->state.destroyed = true;
    voice->state.running = false;
    voice->state.queued.clear();
}

void destroyVoice(IXAudio2MasteringVoice* voice)
{
    // Neither check here stops the destruction. The second adds one entry for each live source, so
    // two left over give two entries.
    if (voice->destroyed) world().misuse.push_back("DestroyVoice on a destroyed mastering voice");
    // XAudio2 refuses to destroy a voice that others still send to.
    for (const auto& s : world().sources)
        if (!s->state.destroyed) world().misuse.push_back("DestroyVoice on a mastering voice still in use");
    record(make("DestroyVoice", voice));
    voice->destroyed = true;
}

void release(IXAudio2* engine)
{
    fake_xaudio::checkLive("Release", engine);
    record(make("Release", engine));
    engine->released = true;
}

}  // namespace xaudio
