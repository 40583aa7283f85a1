/*
 * Runs the sound code against a fake of the XAudio2 engine that records each call and can be told
 * to fail one. A test usually creates g_pAudio, loads the bank through a lookup into an in-memory
 * archive, which fills g_waves in table order, and then compares the recorded calls with the
 * expected ones. The waves point into the archive's bytes, so these must stay put while the bank
 * is loaded. The fake's state and the two globals outlive a single test, so the fixture resets the
 * first and unloads the others after each one.
 */
#include "audio.h"

#include <glog/logging.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fakes/audio_fake.h"
#include "log_capture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The expected line names the source file as well as the text, so a message logged from the wrong
// layer fails the comparison.
LogLine appError(const std::string& text)
{
    return {google::GLOG_ERROR, "app.cpp", text};
}
LogLine audioError(const std::string& text)
{
    return {google::GLOG_ERROR, "audio.cpp", text};
}

// Overwrites bytes that must already exist; nothing is appended. The low byte goes first whatever
// the machine's byte order.
void putU16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = v & 0xff;
    b[at + 1] = v >> 8;
}

void putU32(Bytes& b, std::size_t at, std::uint32_t v)
{
    // 22050, or 0x5622, is stored as 22 56 00 00.
    for (int i = 0; i < 4; ++i)
        b[at + i] = (v >> (8 * i)) & 0xff;
}

// A canonical 44-byte-header WAV, as the recordings are stored.
Bytes canonicalWave(std::size_t samples, std::uint8_t fill, std::uint32_t rate = 22050,
                    std::uint16_t channels = 1, std::uint16_t bits = 8)
{
    Bytes b(44, 0);
    std::memcpy(&b[0], "RIFF", 4);
    // The RIFF size leaves out its own eight-byte chunk header: 44 + samples - 8. Here samples
    // counts bytes, whatever the channels and bits say.
    putU32(b, 4, static_cast<std::uint32_t>(36 + samples));
    std::memcpy(&b[8], "WAVEfmt ", 8);
    putU32(b, 16, 16);
    putU16(b, 20, 1);
    putU16(b, 22, channels);
    putU32(b, 24, rate);
    // Bytes per second: 44100 Hz with 2 channels of 16 bits gives 176400, and the 4 bytes per
    // frame follow in the next field.
    putU32(b, 28, rate * channels * bits / 8);
    putU16(b, 32, channels * bits / 8);
    putU16(b, 34, bits);
    std::memcpy(&b[36], "data", 4);
    putU32(b, 40, static_cast<std::uint32_t>(samples));
    // The bytes count up from fill and wrap after 255.
    for (std::size_t i = 0; i < samples; ++i)
        b.push_back(static_cast<std::uint8_t>(fill + i));
    return b;
}

// The index is written out beside the enum value, so that a reordering of either the enum or the
// name table shows up.
struct BankRow {
    Sound sound;
    int index;
    const char* key;
};

const BankRow BANK[] = {
    {SND_TUMBLOX, 0, "tumblox.wav"},  {SND_NE4, 1, "ne4.wav"},
    {SND_SAKURA, 2, "sakura.wav"},    {SND_TT, 3, "tt.wav"},
    {SND_HIT1, 4, "hit1.wav"},        {SND_SUBERI, 5, "suberi.wav"},
    {SND_HIT4, 6, "hit4.wav"},        {SND_FIRE, 7, "fire.wav"},
    {SND_FALL, 8, "fall.wav"},        {SND_POWERFULL, 9, "powerfull.wav"},
    {SND_RESULT, 10, "result.wav"},   {SND_RESULT_HIGH, 11, "result_high.wav"},
    {SND_KAKI, 12, "kaki.wav"},       {SND_REVIRTH, 13, "revirth.wav"},
    {SND_SUBERIE, 14, "suberie.wav"},
};

// The first count keys in table order. A load that stops at index n has asked for n + 1 keys,
// because the failing one is asked for as well.
std::vector<std::string> bankKeys(std::size_t count)
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(BANK[i].key);
    return keys;
}

class AudioTest : public ::testing::Test {
protected:
    AudioTest()
    {
        // Clears the fake before anything is created, so a test starts with no recorded calls and
        // no pending failure.
        fake_xaudio::reset();
        // Every sound a different length, and a file the bank does not load.
        for (const BankRow& row : BANK)
            m_archive[row.key] = canonicalWave(100 + row.index, row.index);
        m_archive["bgm.wav"] = canonicalWave(7, 0);
    }

    void TearDown() override
    {
        // Unloading comes first, so that waves and an engine left by the test are gone before the
        // fake is asked about leaks and misuse. The reset comes last because it discards the state
        // those checks read.
        unloadSoundBank();
        EXPECT_THAT(fake_xaudio::misuse(), IsEmpty());
        EXPECT_TRUE(fake_xaudio::allReleased());
        fake_xaudio::reset();
    }

    void createAudio()
    {
        // The global is set before create() runs, so the teardown can dispose of the object even
        // when create() fails. A failed assertion here leaves just this helper; the calling test
        // goes on.
        g_pAudio = new Audio;
        ASSERT_EQ(g_pAudio->create(), RES_OK);
    }

    AssetLookup lookup()
    {
        // The key is rebuilt from its pointer and length, so a wrong length turns into an unknown
        // name. Each request is noted, misses included, and a miss gives null with size zero. The
        // pointer leads into m_archive, so erasing or replacing an entry would leave a loaded wave
        // dangling.
        return [this](const char* key, std::size_t keySize, std::size_t* valueSize) -> const void* {
            const std::string name(key, keySize);
            m_asked.push_back(name);
            auto it = m_archive.find(name);
            *valueSize = it == m_archive.end() ? 0 : it->second.size();
            return it == m_archive.end() ? nullptr : it->second.data();
        };
    }

    void loadFullBank()
    {
        createAudio();
        ASSERT_TRUE(loadSoundBank(lookup()));
        // Drops the calls and log lines of the start-up, so the test sees just what it causes
        // itself.
        fake_xaudio::clearCalls();
        m_log.clear();
    }

    // The voices of g_waves from the back, then the mastering voice and the engine.
    std::vector<std::pair<std::string, const void*>> expectedUnload()
    {
        // Reads the handles from live objects, so this list has to be taken before
        // unloadSoundBank() runs.
        std::vector<std::pair<std::string, const void*>> calls;
        for (auto it = g_waves.rbegin(); it != g_waves.rend(); ++it)
            calls.push_back({"DestroyVoice", (*it)->m_voice->source});
        calls.push_back({"DestroyVoice", g_pAudio->m_output->mastering});
        calls.push_back({"Release", g_pAudio->m_output->engine});
        return calls;
    }

    // Reduces the recorded calls to operation and target, which is enough to check order and
    // object.
    static std::vector<std::pair<std::string, const void*>> callTargets()
    {
        std::vector<std::pair<std::string, const void*>> calls;
        for (const fake_xaudio::Call& c : fake_xaudio::calls())
            calls.push_back({c.op, c.target});
        return calls;
    }

    std::map<std::string, Bytes> m_archive;
    std::vector<std::string> m_asked;
    LogCapture m_log;
};

TEST_F(AudioTest, SoundNamesIndexTheBankInTableOrder)
{
    // Must stop the test on a mismatch, because the loop below indexes SOUND_NAMES with the
    // numbers of the expected table.
    ASSERT_EQ(SND_COUNT, static_cast<int>(std::size(BANK)));
    for (const BankRow& row : BANK) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(static_cast<int>(row.sound), row.index);
        EXPECT_STREQ(SOUND_NAMES[row.index].key, row.key);
    }
}

TEST_F(AudioTest, LoadsFifteenWavesInTableOrderOverTheStoredFiles)
{
    // Uses createAudio() and not loadFullBank(), which would clear the log that is checked at the
    // end.
    createAudio();
    ASSERT_TRUE(loadSoundBank(lookup()));

    // Keys are looked up without a terminator, in table order, once each.
    EXPECT_EQ(m_asked, bankKeys(std::size(BANK)));
    ASSERT_EQ(g_waves.size(), std::size(BANK));
    for (const BankRow& row : BANK) {
        SCOPED_TRACE(row.key);
        const AudioWave* wave = g_waves[row.index];
        const Bytes& file = m_archive[row.key];
        EXPECT_EQ(wave->m_data, file.data() + 44);  // in place, not copied
        // The lengths differ by sound, from 100 to 114 bytes, so two files exchanged by mistake
        // would be noticed.
        EXPECT_EQ(wave->m_bytes, 100u + row.index);
        ASSERT_NE(wave->m_voice, nullptr);
        for (int other = 0; other < row.index; ++other)
            EXPECT_NE(g_waves[other]->m_voice, wave->m_voice);
    }
    EXPECT_THAT(m_log.lines(), IsEmpty());
}

TEST_F(AudioTest, EverySourceVoiceUsesTheFixedFormatWhateverTheHeaderSays)
{
    // The headers claim 44100 Hz, stereo and 16 bits, which differs from the fixed format in each
    // of these fields; a value copied from the file would show.
    for (const BankRow& row : BANK)
        m_archive[row.key] = canonicalWave(64, 0, 44100, 2, 16);
    createAudio();
    ASSERT_TRUE(loadSoundBank(lookup()));

    // Without this count the test would pass if no source voice had been created at all.
    int created = 0;
    for (const fake_xaudio::Call& c : fake_xaudio::calls()) {
        if (c.op != "CreateSourceVoice") continue;
        ++created;
        EXPECT_EQ(c.target, g_pAudio->m_output->engine);
        EXPECT_EQ(c.format.formatTag, 1);
        EXPECT_EQ(c.format.channels, 1);
        EXPECT_EQ(c.format.samplesPerSec, 22100u);
        EXPECT_EQ(c.format.avgBytesPerSec, 22100u);
        EXPECT_EQ(c.format.blockAlign, 1);
        EXPECT_EQ(c.format.bitsPerSample, 8);
        EXPECT_EQ(c.format.extraSize, 0);
        EXPECT_THAT(c.args, ElementsAre(0u));  // flags
        EXPECT_EQ(c.maxFrequencyRatio, 2.0f);
    }
    EXPECT_EQ(created, SND_COUNT);
}

// One stored file and the number of sample bytes the wave should take from it.
struct WaveCase {
    const char* name;
    Bytes file;
    std::uint32_t bytes;  // m_bytes
};

Bytes withSizeWord(Bytes b, std::uint32_t size)
{
    // Byte 40 is the size of the data chunk in a canonical header. The samples stay as they are,
    // so the stated and the stored size disagree.
    putU32(b, 40, size);
    return b;
}

Bytes withTrailingChunk(Bytes b)
{
    b.insert(b.end(), {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'});
    return b;
}

// An 18-byte format chunk moves "data" to byte 38: byte 40 holds "ta" and half the size.
Bytes withLongFormatChunk(std::size_t samples)
{
    // With 10 samples the file is 56 bytes. The word at byte 40 then reads 't', 'a', 10, 0, or
    // 680308, which is cut to the 56 - 44 = 12 bytes left: the upper half of the size word and the
    // ten samples.
    Bytes b = canonicalWave(samples, 0);
    putU32(b, 16, 18);
    b.insert(b.begin() + 36, {0, 0});
    return b;
}

TEST_F(AudioTest, CreateWavePointsAtByte44AndTakesTheSizeFromByte40)
{
    const WaveCase cases[] = {
        {"canonical", canonicalWave(10, 1), 10},
        {"chunks after the data are ignored", withTrailingChunk(canonicalWave(10, 1)), 10},
        {"size word below the stored bytes", withSizeWord(canonicalWave(10, 1), 4), 4},
        {"size word beyond the file is cut to the stored bytes", withSizeWord(canonicalWave(10, 1), 1000),
         10},
        {"non-canonical header: still byte 44, cut to the file", withLongFormatChunk(10), 12},
        {"header only", canonicalWave(0, 0), 0},
    };
    // The engine is made once for all the cases; clearing the calls in each round leaves the
    // single CreateSourceVoice of that wave. Even a file without samples gets its voice.
    createAudio();
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake_xaudio::clearCalls();
        AudioWave* wave = g_pAudio->createWave(c.file.data(), c.file.size());
        ASSERT_NE(wave, nullptr);
        g_waves.push_back(wave);  // freed by the teardown
        EXPECT_EQ(wave->m_data, c.file.data() + 44);
        EXPECT_EQ(wave->m_bytes, c.bytes);
        EXPECT_THAT(fake_xaudio::ops(), ElementsAre("CreateSourceVoice"));
    }
    EXPECT_THAT(m_log.lines(), IsEmpty());
}

TEST_F(AudioTest, CreateWaveRefusesAFileShorterThanTheHeader)
{
    createAudio();
    fake_xaudio::clearCalls();
    // The buffer really has 44 bytes, so the call with 43 tests the limit itself and the stated
    // size is one short. The null pointer comes with size zero and is refused by the same length
    // check.
    const Bytes file = canonicalWave(0, 0);
    EXPECT_EQ(g_pAudio->createWave(file.data(), 43), nullptr);
    EXPECT_EQ(g_pAudio->createWave(nullptr, 0), nullptr);
    EXPECT_THAT(fake_xaudio::ops(), IsEmpty());
    EXPECT_THAT(m_log.lines(), ElementsAre(audioError("WAVファイルが短すぎます: 43バイト"),
                                           audioError("WAVファイルが短すぎます: 0バイト")));
}

TEST_F(AudioTest, WaveCreateOnAWaveWithAVoiceChangesNothing)
{
    loadFullBank();
    AudioWave* wave = g_waves[SND_KAKI];
    // A snapshot of the members to compare with. The second file is valid, so the refusal has to
    // come from the voice that is already there.
    const AudioWave before = *wave;
    const Bytes other = canonicalWave(5, 0);
    EXPECT_EQ(wave->create(g_pAudio->m_output, other.data(), other.size()), RES_E_ALREADY_CREATED);
    EXPECT_EQ(wave->m_voice, before.m_voice);
    EXPECT_EQ(wave->m_data, before.m_data);
    EXPECT_EQ(wave->m_bytes, before.m_bytes);
    EXPECT_THAT(fake_xaudio::ops(), IsEmpty());
}

TEST_F(AudioTest, CreateWaveWithoutEngineMakesNothing)
{
    // A local object on which create() was not called. The file is good, so the missing engine is
    // the reason for the null result.
    Audio audio;
    const Bytes file = canonicalWave(5, 0);
    EXPECT_EQ(audio.createWave(file.data(), file.size()), nullptr);
    EXPECT_THAT(fake_xaudio::ops(), IsEmpty());
}

TEST_F(AudioTest, PlayQueuesTheWholeSampleAndLoopsOnlyWhenAsked)
{
    const struct {
        bool loop;
        std::uint32_t loopCount;
    } cases[] = {{false, 0}, {true, 255}};
    loadFullBank();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop ? "looped" : "once");
        AudioWave* wave = g_waves[SND_FALL];
        // The second case plays the same wave again, so the first buffer is removed beforehand,
        // and the calls of this stop are cleared before play() is observed.
        wave->stop();
        fake_xaudio::clearCalls();
        wave->play(c.loop);
        ASSERT_THAT(fake_xaudio::ops(), ElementsAre("SubmitSourceBuffer", "Start"));
        const fake_xaudio::Call& submit = fake_xaudio::calls()[0];
        EXPECT_EQ(submit.target, wave->m_voice->source);
        // In XAudio2 the flag 0x40 marks the end of the stream: nothing is expected to follow this
        // buffer.
        EXPECT_EQ(submit.buffer.flags, 0x40u);
        EXPECT_EQ(submit.buffer.audioBytes, wave->m_bytes);
        EXPECT_EQ(submit.buffer.audioData, wave->m_data);
        EXPECT_EQ(submit.buffer.playBegin, 0u);
        // A length of zero means the whole buffer to XAudio2, for playing and for looping alike.
        EXPECT_EQ(submit.buffer.playLength, 0u);
        EXPECT_EQ(submit.buffer.loopBegin, 0u);
        EXPECT_EQ(submit.buffer.loopLength, 0u);
        // 255 is XAudio2's value for endless looping, and 0 plays the buffer once.
        EXPECT_EQ(submit.buffer.loopCount, c.loopCount);
        EXPECT_EQ(submit.buffer.context, nullptr);
        EXPECT_EQ(fake_xaudio::calls()[1].target, wave->m_voice->source);
        EXPECT_THAT(fake_xaudio::calls()[1].args, ElementsAre(0u, 0u));
    }
}

// The order matters. Stopping an XAudio2 voice keeps its queued buffers, so without the flush the
// new sound would wait behind the rest of the old one. Each call has to reach the voice of the
// requested sound.
TEST_F(AudioTest, PlaySoundStopsFlushesThenSubmitsAndStartsThatSoundsVoice)
{
    const struct {
        Sound sound;
        bool loop;
    } cases[] = {{SND_TUMBLOX, false}, {SND_SAKURA, true}, {SND_HIT4, false}, {SND_SUBERIE, false}};
    loadFullBank();
    for (const auto& c : cases) {
        SCOPED_TRACE(SOUND_NAMES[c.sound].key);
        fake_xaudio::clearCalls();
        playSound(c.sound, c.loop);
        const void* voice = g_waves[c.sound]->m_voice->source;
        EXPECT_THAT(callTargets(), ElementsAre(std::make_pair(std::string("Stop"), voice),
                                               std::make_pair(std::string("FlushSourceBuffers"), voice),
                                               std::make_pair(std::string("SubmitSourceBuffer"), voice),
                                               std::make_pair(std::string("Start"), voice)));
        EXPECT_THAT(fake_xaudio::calls()[0].args, ElementsAre(0u, 0u));
        EXPECT_EQ(fake_xaudio::calls()[2].buffer.loopCount, c.loop ? 255u : 0u);
    }
}

TEST_F(AudioTest, ReplayingASoundStartsItOverWhileOtherSoundsKeepPlaying)
{
    loadFullBank();
    playSound(SND_NE4, true);
    playSound(SND_HIT4);
    playSound(SND_FIRE);
    // The second request for this sound comes while its first, looping buffer is still queued; the
    // two sounds in between must not be touched by it.
    playSound(SND_NE4, true);

    for (Sound s : {SND_NE4, SND_HIT4, SND_FIRE}) {
        SCOPED_TRACE(SOUND_NAMES[s].key);
        const fake_xaudio::VoiceState state = fake_xaudio::voiceState(g_waves[s]->m_voice);
        EXPECT_TRUE(state.running);
        ASSERT_EQ(state.queued.size(), 1u);  // only the fresh buffer, from its first sample
        EXPECT_EQ(state.queued[0].audioData, g_waves[s]->m_data);
    }
}

// play() by itself neither stops nor flushes, so two calls leave two buffers in the queue.
// Starting over is what playSound() adds.
TEST_F(AudioTest, PlayAloneQueuesBehindWhatPlays)
{
    loadFullBank();
    g_waves[SND_HIT1]->play(false);
    g_waves[SND_HIT1]->play(false);
    EXPECT_EQ(fake_xaudio::voiceState(g_waves[SND_HIT1]->m_voice).queued.size(), 2u);
}

TEST_F(AudioTest, StopSoundSilencesAndIsHarmlessOnAnIdleVoice)
{
    loadFullBank();
    playSound(SND_RESULT, true);
    // The first of the two sounds is playing in a loop and the second was not started; both get
    // the same two calls and end up silent with an empty queue.
    for (Sound s : {SND_RESULT, SND_TT}) {
        SCOPED_TRACE(SOUND_NAMES[s].key);
        fake_xaudio::clearCalls();
        stopSound(s);
        EXPECT_THAT(fake_xaudio::ops(), ElementsAre("Stop", "FlushSourceBuffers"));
        const fake_xaudio::VoiceState state = fake_xaudio::voiceState(g_waves[s]->m_voice);
        EXPECT_FALSE(state.running);
        EXPECT_THAT(state.queued, IsEmpty());
    }
    EXPECT_THAT(m_log.lines(), IsEmpty());
}

TEST_F(AudioTest, PlayReportsEngineFailuresAndGoesOn)
{
    // A buffer that cannot be submitted means Start is not attempted, while a failing Start comes
    // after a successful submission. Either way one line is logged and the voice is not running.
    const struct {
        const char* failing;
        std::vector<std::string> ops;
        bool running;
        const char* logged;
    } cases[] = {
        {"SubmitSourceBuffer",
         {"Stop", "FlushSourceBuffers", "SubmitSourceBuffer"},
         false,
         "SubmitSourceBuffer()呼び出しに失敗しました"},
        {"Start",
         {"Stop", "FlushSourceBuffers", "SubmitSourceBuffer", "Start"},
         false,
         "Start()呼び出しに失敗しました"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        // The order within a round matters: reset the fake, load the bank while calls still
        // succeed, and only then arrange the failure.
        fake_xaudio::reset();
        loadFullBank();
        fake_xaudio::failCall(c.failing);
        playSound(SND_SUBERI);
        EXPECT_EQ(fake_xaudio::ops(), c.ops);
        EXPECT_EQ(fake_xaudio::voiceState(g_waves[SND_SUBERI]->m_voice).running, c.running);
        EXPECT_THAT(m_log.lines(), ElementsAre(audioError(c.logged)));
        // The bank has to go before the next round, which resets the fake and puts a new object
        // into g_pAudio.
        unloadSoundBank();
    }
}

TEST_F(AudioTest, PlaySoundWithoutABankDoesNothing)
{
    // g_waves is empty here, so both functions must notice that before they use the sound as an
    // index.
    playSound(SND_TUMBLOX);
    stopSound(SND_TUMBLOX);
    EXPECT_THAT(fake_xaudio::ops(), IsEmpty());
}

// The parameter is the index of the sound whose file is taken out of the archive.
class AudioMissingKeyTest : public AudioTest, public ::testing::WithParamInterface<int> {};

TEST_P(AudioMissingKeyTest, StopsStartUpAtThatKeyAndTheTeardownFreesTheEarlierWaves)
{
    const int missing = GetParam();
    m_archive.erase(BANK[missing].key);
    createAudio();

    EXPECT_FALSE(loadSoundBank(lookup()));
    // The load asks for the missing key and then gives up. With index 3 missing, four keys were
    // asked for and three waves exist.
    EXPECT_EQ(m_asked, bankKeys(missing + 1));
    ASSERT_EQ(g_waves.size(), static_cast<std::size_t>(missing));
    for (int i = 0; i < missing; ++i)
        EXPECT_EQ(g_waves[i]->m_data, m_archive[BANK[i].key].data() + 44);
    EXPECT_THAT(m_log.lines(), ElementsAre(appError(std::string("ファイル「") + BANK[missing].key +
                                                    "」の読み込みに失敗しました")));

    // Even with index 0 missing, when there are no waves, the mastering voice and the engine
    // remain in this list.
    const auto expected = expectedUnload();
    fake_xaudio::clearCalls();
    unloadSoundBank();
    EXPECT_EQ(callTargets(), expected);
    EXPECT_THAT(g_waves, IsEmpty());
    EXPECT_EQ(g_pAudio, nullptr);
}

// Range excludes its end, so the parameters are the valid indexes 0 to SND_COUNT - 1.
INSTANTIATE_TEST_SUITE_P(EveryKey, AudioMissingKeyTest, ::testing::Range(0, static_cast<int>(SND_COUNT)));

TEST_F(AudioTest, SourceVoiceFailureStopsStartUpAtThatSound)
{
    // The first sound, one from the middle and the last, so that the clean-up runs with no, some
    // and nearly all waves present.
    for (int failing : {0, 7, SND_COUNT - 1}) {
        SCOPED_TRACE(BANK[failing].key);
        fake_xaudio::reset();
        m_asked.clear();
        m_log.clear();
        createAudio();
        // The fake counts calls from 1, so index 7 fails on the eighth voice. Waves 0 to 6 are
        // kept and no entry is added for the failed one.
        fake_xaudio::failCall("CreateSourceVoice", failing + 1);

        EXPECT_FALSE(loadSoundBank(lookup()));
        EXPECT_EQ(m_asked, bankKeys(failing + 1));
        EXPECT_EQ(g_waves.size(), static_cast<std::size_t>(failing));
        // The layer that called the engine reports first, and then the bank loader adds its own
        // line.
        EXPECT_THAT(m_log.lines(), ElementsAre(audioError("CreateSourceVoice()呼び出しに失敗しました"),
                                               appError("createWaveに失敗しました")));
        const auto expected = expectedUnload();
        fake_xaudio::clearCalls();
        unloadSoundBank();
        EXPECT_EQ(callTargets(), expected);
        EXPECT_TRUE(fake_xaudio::allReleased());
    }
}

TEST_F(AudioTest, TeardownDestroysVoicesFromTheBackThenTheEngineAndMayRunTwice)
{
    loadFullBank();
    const auto expected = expectedUnload();
    unloadSoundBank();
    EXPECT_EQ(callTargets(), expected);
    EXPECT_THAT(g_waves, IsEmpty());
    EXPECT_EQ(g_pAudio, nullptr);

    // A second unload finds no waves and a null g_pAudio. It is silent, unlike the unload of an
    // Audio object whose engine failed to start.
    fake_xaudio::clearCalls();
    unloadSoundBank();
    EXPECT_THAT(fake_xaudio::ops(), IsEmpty());
    EXPECT_THAT(m_log.lines(), IsEmpty());
}

TEST_F(AudioTest, CreateStartsTheEngineWithItsFixedSettings)
{
    createAudio();
    // Three calls in this order. Stopping on a mismatch protects the indexing of the recorded
    // calls below.
    ASSERT_THAT(fake_xaudio::ops(), ElementsAre("CoCreateInstance", "Initialize", "CreateMasteringVoice"));
    const auto& calls = fake_xaudio::calls();
    EXPECT_EQ(calls[1].target, g_pAudio->m_output->engine);
    // Flags of zero, and the value with which XAudio2 leaves the choice of processor open.
    EXPECT_THAT(calls[1].args, ElementsAre(0u, 0xFFFFFFFFu));
    EXPECT_EQ(calls[2].target, g_pAudio->m_output->engine);
    // The mastering voice runs at 22100, the same rate as the source voices.
    EXPECT_THAT(calls[2].args, ElementsAre(0u, 22100u, 0u, 0u));  // channels, rate, flags, device index
    EXPECT_NE(g_pAudio->m_output->mastering, nullptr);
    EXPECT_THAT(m_log.lines(), IsEmpty());
}

// Each case fails one step later than the one before. Once the engine object exists, a failure has
// to release it again, and m_output stays null in each case. The mastering voice failure is
// reported by the return value alone, without a log line.
TEST_F(AudioTest, CreateFailuresStoreNothingAndTheTeardownReportsTheMissingEngine)
{
    const struct {
        const char* failing;
        std::vector<std::string> ops;
        std::vector<LogLine> logged;
    } cases[] = {
        {"CoCreateInstance", {"CoCreateInstance"}, {audioError("XAudio2Create()に失敗しました")}},
        {"Initialize",
         {"CoCreateInstance", "Initialize", "Release"},
         {audioError("XAudio2Create()に失敗しました")}},
        {"CreateMasteringVoice", {"CoCreateInstance", "Initialize", "CreateMasteringVoice", "Release"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        fake_xaudio::reset();
        m_log.clear();
        fake_xaudio::failCall(c.failing);
        // The object is left in the global for the unload further down, which deals with an Audio
        // that has no engine.
        g_pAudio = new Audio;

        EXPECT_EQ(g_pAudio->create(), RES_E_FAIL);
        EXPECT_EQ(fake_xaudio::ops(), c.ops);
        EXPECT_EQ(g_pAudio->m_output, nullptr);
        EXPECT_EQ(m_log.lines(), c.logged);
        EXPECT_TRUE(fake_xaudio::allReleased());

        fake_xaudio::clearCalls();
        m_log.clear();
        unloadSoundBank();
        EXPECT_THAT(fake_xaudio::ops(), IsEmpty());
        // The unload logs that destroying failed, since there was no engine to destroy, but still
        // clears the global so that a new start is possible.
        EXPECT_THAT(m_log.lines(), ElementsAre(appError("Audioの破棄に失敗しました")));
        EXPECT_EQ(g_pAudio, nullptr);
    }
}

TEST_F(AudioTest, CreateTwiceKeepsTheFirstEngine)
{
    createAudio();
    SoundOutput* output = g_pAudio->m_output;
    fake_xaudio::clearCalls();
    // The second call must return before it reaches the engine; a new output would replace the
    // pointer to the first and leak it.
    EXPECT_EQ(g_pAudio->create(), RES_E_ALREADY_CREATED);
    EXPECT_EQ(g_pAudio->m_output, output);
    EXPECT_THAT(fake_xaudio::ops(), IsEmpty());
}

TEST_F(AudioTest, DestroyReleasesOnceAndWithoutEngineReturnsNotCreated)
{
    Audio audio;
    EXPECT_EQ(audio.destroy(), RES_E_NOT_CREATED);
    EXPECT_THAT(fake_xaudio::ops(), IsEmpty());

    ASSERT_EQ(audio.create(), RES_OK);
    // Both handles are saved beforehand because destroy() sets m_output to null.
    const void* engine = audio.m_output->engine;
    const void* mastering = audio.m_output->mastering;
    fake_xaudio::clearCalls();
    EXPECT_EQ(audio.destroy(), RES_OK);
    // The mastering voice goes before the engine that made it.
    EXPECT_EQ(callTargets(), (std::vector<std::pair<std::string, const void*>>{{"DestroyVoice", mastering},
                                                                               {"Release", engine}}));
    EXPECT_EQ(audio.m_output, nullptr);

    fake_xaudio::clearCalls();
    EXPECT_EQ(audio.destroy(), RES_E_NOT_CREATED);
    EXPECT_THAT(fake_xaudio::ops(), IsEmpty());
}

TEST_F(AudioTest, LogTextsAreShiftJis)
{
    // An Audio without an engine is the shortest way to a known log line: unloading it logs one
    // error.
    g_pAudio = new Audio;
    unloadSoundBank();
    // "Audioの破棄に失敗しました" in code page 932.
    const std::string cp932 =
        "Audio\x82\xcc\x94"
        "j\x8a\xfc\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
    // The other tests write the texts as Japanese literals, which could change together with the
    // program's if both were compiled to another encoding. The bytes spelled out here pin the
    // encoding itself.
    EXPECT_THAT(m_log.lines(), ElementsAre(appError(cp932)));
}

}  // namespace
