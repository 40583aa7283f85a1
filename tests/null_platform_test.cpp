// The null platform as the tests, the soak and the board's verifier rely on it:
// what its voices record, the misuse it reports, the failures it can be told to
// make, its clock.
#include "platform/null/null_platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio.h"
#include "log_capture.h"
#include "util.h"

namespace {

// The null platform is global state, so it is reset on both sides of each test: settings, misuse
// reports and open handles left by one test would otherwise show up in the next.
class NullPlatformTest : public ::testing::Test {
protected:
    void SetUp() override { resetNullPlatform(); }
    void TearDown() override { resetNullPlatform(); }

    // The tests compare the recorded sample pointer with this array, so it has to stay alive while
    // a voice refers to it.
    const std::uint8_t m_samples[4] = {1, 2, 3, 4};
};

TEST_F(NullPlatformTest, AVoicePlaysWhatItWasGivenUntilStopped)
{
    SoundOutput* output = openSoundOutput(AUDIO_SAMPLE_RATE);
    ASSERT_NE(output, nullptr);
    SoundVoice* voice = openSoundVoice(output);
    ASSERT_NE(voice, nullptr);
    EXPECT_FALSE(nullVoiceState(voice).playing);

    playSoundVoice(voice, m_samples, sizeof m_samples, true);
    NullVoiceState s = nullVoiceState(voice);
    EXPECT_TRUE(s.playing);
    EXPECT_TRUE(s.loop);
    EXPECT_EQ(s.samples, m_samples);
    EXPECT_EQ(s.bytes, sizeof m_samples);
    EXPECT_EQ(s.plays, 1);

    // No time passes: a sound played once still plays until it is stopped.
    playSoundVoice(voice, m_samples, 2, false);
    s = nullVoiceState(voice);
    EXPECT_TRUE(s.playing);
    EXPECT_FALSE(s.loop);
    // A second play replaces the first without a stop in between and is counted separately.
    EXPECT_EQ(s.plays, 2);
    clearSoundRecord();
    EXPECT_EQ(nullVoiceState(voice).plays, 0);
    EXPECT_TRUE(nullVoiceState(voice).playing) << "clearing the count stops nothing";

    stopSoundVoice(voice);
    EXPECT_FALSE(nullVoiceState(voice).playing);
    stopSoundVoice(voice);  // harmless on an idle voice
    EXPECT_TRUE(nullSoundMisuse().empty());

    EXPECT_FALSE(nullSoundReleased());
    closeSoundVoice(voice);
    EXPECT_FALSE(nullSoundReleased()) << "the output is still open";
    closeSoundOutput(output);
    // Released means that the voice and the output are both closed, in that order.
    EXPECT_TRUE(nullSoundReleased());
    EXPECT_TRUE(nullSoundMisuse().empty());
}

TEST_F(NullPlatformTest, MisuseIsReportedNotCarriedOut)
{
    // Each case receives a freshly opened output and voice, and must leave exactly one report.
    const struct {
        const char* what;
        std::function<void(SoundOutput*, SoundVoice*)> misuse;
        std::string reported;
    } cases[] = {
        {"play on a closed voice",
         [this](SoundOutput*, SoundVoice* v) {
             closeSoundVoice(v);
             playSoundVoice(v, m_samples, 1, false);
         },
         "play on a closed voice"},
        {"stop on a closed voice",
         [](SoundOutput*, SoundVoice* v) {
             closeSoundVoice(v);
             stopSoundVoice(v);
         },
         "stop on a closed voice"},
        {"closed twice",
         [](SoundOutput*, SoundVoice* v) {
             closeSoundVoice(v);
             closeSoundVoice(v);
         },
         "close on a closed voice"},
        {"output before its voices", [](SoundOutput* o, SoundVoice*) { closeSoundOutput(o); },
         "an output closed before its voices"},
        {"voice on a closed output",
         [](SoundOutput* o, SoundVoice* v) {
             // Closing the voice first keeps the output's own close legal, so the refused open is
             // the single misuse.
             closeSoundVoice(v);
             closeSoundOutput(o);
             EXPECT_EQ(openSoundVoice(o), nullptr);
         },
         "a voice opened on a closed output"},
    };
    for (const auto& c : cases) {
        // Clears the previous case's report and its handles, some of which that case left open.
        resetNullPlatform();
        SoundOutput* output = openSoundOutput(AUDIO_SAMPLE_RATE);
        SoundVoice* voice = openSoundVoice(output);
        c.misuse(output, voice);
        EXPECT_EQ(nullSoundMisuse(), std::vector<std::string>{c.reported}) << c.what;
        // The voice is queried even after its close, so the platform has to keep closed voices
        // readable until the next reset.
        EXPECT_FALSE(nullVoiceState(voice).playing) << c.what;
    }
    resetNullPlatform();
    EXPECT_TRUE(nullSoundMisuse().empty());
    EXPECT_TRUE(nullSoundReleased()) << "a reset forgets every voice and output";
}

TEST_F(NullPlatformTest, FailsTheOutputOrTheNthVoiceWhenToldAndLogsIt)
{
    LogCapture log;
    // Counts the opens and fails the second alone: the first and third succeed.
    g_nullPlatform.failVoiceOpen = 2;
    SoundOutput* output = openSoundOutput(AUDIO_SAMPLE_RATE);
    ASSERT_NE(output, nullptr);
    SoundVoice* first = openSoundVoice(output);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(openSoundVoice(output), nullptr);
    SoundVoice* third = openSoundVoice(output);
    EXPECT_NE(third, nullptr);
    // Exactly one error is logged for the one refused voice.
    EXPECT_EQ(log.texts(google::GLOG_ERROR), std::vector<std::string>{"ボイスを開けませんでした"});

    // Set after the first output is open, so that output and its voices are not affected.
    g_nullPlatform.failSoundOutput = true;
    EXPECT_EQ(openSoundOutput(AUDIO_SAMPLE_RATE), nullptr);
    EXPECT_EQ(log.texts(google::GLOG_ERROR).back(), "音声出力を開けませんでした");
    closeSoundVoice(first);
    closeSoundVoice(third);
    closeSoundOutput(output);
    EXPECT_TRUE(nullSoundReleased()) << "the failed voice holds nothing";
}

TEST_F(NullPlatformTest, TheClockMovesByTheTickAndBySleepsAlone)
{
    g_nullPlatform.clock = 100;
    g_nullPlatform.tick = 3;
    // timeNow returns the clock and then adds the tick: it reads 100 and leaves 103, then reads
    // 103 and leaves 106. The sleep adds 10, which gives 116.
    EXPECT_EQ(timeNow(), 100u);
    EXPECT_EQ(timeNow(), 103u);
    sleepFor(10);
    EXPECT_EQ(timeNow(), 116u);
    EXPECT_EQ(g_nullPlatform.sleeps, std::vector<std::uint32_t>{10});
}

}  // namespace
