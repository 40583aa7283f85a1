// Unit checks of the score language, the renderer, the WAV layout and the
// level rules.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "levels.h"
#include "mixer.h"
#include "score.h"
#include "wav.h"

namespace {

// Feeds small hand-worked inputs through the parser, renderer, WAV codec and level rules and
// compares the results with known numbers. main runs the groups in turn, and their comparisons end
// in check, which adds to one of the two counters here. A failed comparison stops nothing, so one
// run reports them all. The groups share no other changing state, so their order is free.
int passed = 0, failed = 0;

void check(bool ok, const std::string& what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

// The bound itself counts as near. A NaN on either side makes the comparison false, so a broken
// calculation fails its check.
bool near(double a, double b, double tol)
{
    return std::fabs(a - b) <= tol;
}

// Empty text means that parsing succeeded, so a search for an expected fragment fails on input
// that was wrongly accepted. An exception other than ScoreError is not caught here and would end
// the run.
std::string parseError(const std::string& text)
{
    try {
        synth::parseScore(text, "t");
    } catch (const synth::ScoreError& e) {
        return e.what();
    }
    return "";
}

void noteNames()
{
    struct Case {
        const char* text;
        bool ok;
        double freq;
    };
    // cb4 equals b3 because the octave number goes with the letter before the flat lowers it. a0
    // is 440 / 16 = 27.5. A missing octave, two octave digits and the rest sign are refused.
    const Case cases[] = {
        {"a4", true, 440.0},   {"c4", true, 261.626},  {"c#4", true, 277.183}, {"bb3", true, 233.082},
        {"b3", true, 246.942}, {"cb4", true, 246.942}, {"a0", true, 27.5},     {"c8", true, 4186.01},
        {"h4", false, 0},      {"c", false, 0},        {"c44", false, 0},      {"r", false, 0},
        {"c#", false, 0},      {"kick", false, 0},
    };
    for (const Case& c : cases) {
        double f = 0;
        const bool ok = synth::noteFrequency(c.text, f);
        check(ok == c.ok && (!ok || near(f, c.freq, 0.01)), std::string("note ") + c.text);
    }
}

void wavLayout()
{
    const std::vector<std::uint8_t> samples = {128, 1, 254, 128};
    const auto image = wav::encode(samples);
    check(image.size() == 48, "header is 44 bytes");
    check(std::memcmp(image.data(), "RIFF", 4) == 0 && std::memcmp(image.data() + 36, "data", 4) == 0,
          "chunk tags in place");
    check(image[40] == 4 && image[44] == 128 && image[45] == 1, "size at 40, samples at 44");
    std::vector<std::uint8_t> back;
    std::string why;
    check(wav::decodeCanonical(image, back, why) && back == samples, "round trip");

    // Each corruption must be caught.
    struct Case {
        std::size_t at;
        std::uint8_t value;
        const char* what;
    };
    // Each row overwrites one byte of a fresh copy of the valid image. The RIFF size byte was 36 +
    // 4 = 40, and a data size of 5 is refused as odd before it is compared with the file length.
    const Case cases[] = {
        {0, 'X', "no RIFF"},     {4, 0, "RIFF size"},    {8, 'X', "no WAVE"}, {12, 'X', "fmt tag"},
        {16, 18, "fmt size"},    {20, 3, "not PCM"},     {22, 2, "stereo"},   {24, 0x44, "44100"},
        {28, 0x45, "byte rate"}, {32, 2, "block align"}, {34, 16, "16-bit"},  {36, 'X', "data tag"},
        {40, 5, "data size"},
    };
    for (const Case& c : cases) {
        auto bad = image;
        bad[c.at] = c.value;
        check(!wav::decodeCanonical(bad, back, why), std::string("rejects ") + c.what);
    }
    // encode adds no pad byte, so this image is 47 bytes with sizes that agree; the odd count
    // alone is at fault.
    auto odd = wav::encode({128, 130, 126});
    check(!wav::decodeCanonical(odd, back, why), "rejects an odd data chunk");
    auto trailing = image;
    trailing.push_back(0);
    check(!wav::decodeCanonical(trailing, back, why), "rejects bytes after the data");
}

void levelRules()
{
    // 220 whole cycles of 64 above and 64 below the middle value 128. Half of full scale is 20 *
    // log10(0.5) = -6.02 dB, a square wave's RMS equals its peak, and equal halves leave no DC.
    std::vector<std::uint8_t> square;
    for (int i = 0; i < 22000; ++i)
        square.push_back(i % 100 < 50 ? 192 : 64);
    levels::Stats s = levels::measure(square);
    check(near(s.peakDb, -6.02, 0.01) && near(s.rmsDb, -6.02, 0.01), "square at half scale");
    check(near(s.dcOffset, 0, 1e-9) && s.clipped == 0 && near(s.seconds, 22000 / 22050.0, 1e-9),
          "square stats");

    // 255 and 0 are the two clipped values. The seam runs from the last sample back to the first,
    // 130 to 128, a jump of 2.
    std::vector<std::uint8_t> clip = {128, 255, 0, 130};
    s = levels::measure(clip);
    check(s.clipped == 2 && s.seamJump == 2, "clipped and seam counted");

    // A tone cut off mid-cycle: the wrap from its end to its start is a click.
    std::vector<std::uint8_t> cut;
    // Each step is 0.1 radian, so neighbours differ by about 6 at most. The last sample, at 99.9
    // radians, is 93 while the first is 128, a jump of 35.
    for (int i = 0; i < 1000; ++i)
        cut.push_back(static_cast<std::uint8_t>(128 + std::lround(60 * std::sin(i * 0.1))));
    s = levels::measure(cut);
    check(levels::problems(s, levels::Kind::Loop).find("seam") != std::string::npos,
          "cut tone flagged at the seam: " + std::to_string(s.seamJump));
    // Ten cycles take 628.3 samples; sample 628 is 126, only 2 away from the first.
    cut.resize(629);  // about 10 whole cycles: joins smoothly
    s = levels::measure(cut);
    check(s.seamJump <= 2 * s.nearSeamStep, "whole cycles join smoothly");

    check(levels::kindOf("sakura") == levels::Kind::Loop, "sakura loops");
    check(levels::kindOf("tumblox") == levels::Kind::Jingle, "tumblox is a jingle");
    check(levels::kindOf("hit1") == levels::Kind::Effect, "hit1 is an effect");

    struct Case {
        double peak, rms, dc;
        long clipped;
        int seam, step;
        levels::Kind kind;
        const char* expect;
    };
    using K = levels::Kind;
    // An RMS of -30 passes for an effect while -22 fails for a loop. A seam of 40 fails a loop
    // whose nearby step is 10, passes with 20 since 40 is twice 20, and does not matter for a
    // jingle.
    const Case cases[] = {
        {-3, -17, 0, 0, 0, 10, K::Loop, ""},       {-3, -30, 0, 0, 0, 10, K::Effect, ""},
        {-0.5, -17, 0, 0, 0, 10, K::Loop, "peak"}, {-7, -17, 0, 0, 0, 10, K::Effect, "peak"},
        {-3, -12, 0, 0, 0, 10, K::Jingle, "RMS"},  {-3, -22, 0, 0, 0, 10, K::Loop, "RMS"},
        {-3, -17, 1.5, 0, 0, 10, K::Effect, "DC"}, {-3, -17, 0, 3, 0, 10, K::Effect, "clipped"},
        {-3, -17, 0, 0, 40, 10, K::Loop, "seam"},  {-3, -17, 0, 0, 40, 20, K::Loop, ""},
        {-3, -17, 0, 0, 40, 10, K::Jingle, ""},
    };
    for (const Case& c : cases) {
        levels::Stats st;
        st.peakDb = c.peak, st.rmsDb = c.rms, st.dcOffset = c.dc, st.clipped = c.clipped;
        st.seamJump = c.seam, st.nearSeamStep = c.step;
        const std::string p = levels::problems(st, c.kind);
        // An empty expectation means that no problem at all may be reported.
        const bool ok = *c.expect ? p.find(c.expect) != std::string::npos : p.empty();
        check(ok, std::string("rule '") + c.expect + "' gave '" + p + "'");
    }
}

void parseErrors()
{
    struct Case {
        const char* text;
        const char* expect;
    };
    // c4/8 puts the bar line half a beat into the bar. c4/1 fills the single loop bar of four
    // quarters, so the next note starts past it. A patch cannot be called c4, which reads as a
    // note.
    const Case cases[] = {
        {"c4 d4", "notes outside"},
        {"patch p\ntrack x patch=p\nc4/8 |", "bar line"},
        {"patch p\ntrack x\nc4", "no patch chosen"},
        {"track x patch=q\nc4", "no patch named"},
        {"patch p\ntrack x patch=p\nzz4", "neither a note nor a patch"},
        {"loop 1\npatch p\ntrack x patch=p\nc4/1 c4", "past the loop"},
        {"patch p wobble=3", "unknown patch option"},
        {"patch p wave=organ", "unknown wave"},
        {"patch p duty=1.5", "duty"},
        {"patch c4", "name"},
        {"tempo 0", "tempo"},
        {"patch p\ntrack x patch=p\n[ c4", "without ']'"},
        {"patch p\ntrack x patch=p\n$nope", "no pattern"},
        {"patch p\ntrack x patch=p\n~", "tie"},
        {"patch p\ntrack x patch=p\nc4/0", "bad length"},
        {"include /nonexistent/x.txt", "cannot read"},
        {"patch p bend=3", "needs 2"},
    };
    for (const Case& c : cases) {
        const std::string e = parseError(c.text);
        check(e.find(c.expect) != std::string::npos, std::string("error '") + c.expect + "' got '" + e + "'");
    }
    // The blank second line is counted too, and rfind at position 0 tests for a prefix.
    check(parseError("patch p\n\ntrack x patch=p\nc4/8 |").rfind("t:4:", 0) == 0, "error names the line");
}

void timing()
{
    // In quarters: e4 has no length and takes one, from 1.5 to 2.5; f4 with its tie ends at 6.5,
    // and the dotted rest brings the bar line to 8, two full bars. The bracket plays the
    // one-quarter pattern three times, to 11. kick sounds at its own 60 Hz to 13, and /2*2 gives
    // the chord four quarters.
    const synth::Score s = synth::parseScore(
        "tempo 120\npatch p\npatch kick freq=60\n"
        "pattern two\nc4/8 d4/8\n"
        "track x patch=p\n"
        "c4/4 d4/8 e4 r/2 f4/4. ~/8 r/4. | [ $two ]3 kick/2 c4+e4+g4/2*2 # comment\n",
        "t");
    struct Expect {
        double start, length, freq;
    };
    const double q = 0.5;  // a quarter note at 120 per minute
    const Expect want[] = {
        {0, q, 261.626},           {q, q / 2, 293.665},       {1.5 * q, q, 329.628},
        {4.5 * q, 2 * q, 349.228},  // dotted quarter tied to an eighth
        {8 * q, q / 2, 261.626},   {8.5 * q, q / 2, 293.665}, {9 * q, q / 2, 261.626},
        {9.5 * q, q / 2, 293.665}, {10 * q, q / 2, 261.626},  {10.5 * q, q / 2, 293.665},
        {11 * q, 2 * q, 60},       {13 * q, 4 * q, 261.626},  {13 * q, 4 * q, 329.628},
        {13 * q, 4 * q, 391.995},
    };
    const std::size_t n = sizeof want / sizeof want[0];
    check(s.notes.size() == n, "note count " + std::to_string(s.notes.size()));
    // Both sizes bound the loop, so a wrong note count does not read past either list.
    for (std::size_t i = 0; i < n && i < s.notes.size(); ++i) {
        const synth::Note& got = s.notes[i];
        check(near(got.start, want[i].start, 1e-9) && near(got.length, want[i].length, 1e-9) &&
                  near(got.freq, want[i].freq, 0.01),
              "note " + std::to_string(i) + " at " + std::to_string(got.start));
    }
}

// One bar at 120 is 4 * 0.5 = 2 seconds, filled by both tracks. gate=1 holds g5 to the very end,
// so its 0.4 second release and its echoes fall past the loop point.
const char* kLoop =
    "tempo 120\nloop 1\nseed 7\n"
    "patch lead wave=square a=0.01 r=0.4 gate=1\n"
    "patch hat wave=noise a=0.001 d=0.05 s=0 r=0.01 hp=5000\n"
    "track a patch=lead echo=0.25:0.5:0.4\n"
    "r/2 c5/4 g5/4\n"
    "track b\nhat/8 hat/8 hat/8 hat/8 hat/8 hat/8 hat/8 hat/8\n";

void rendering()
{
    const synth::Score loop = synth::parseScore(kLoop, "loop");
    const auto a = synth::render(loop, 22050);
    check(a.size() == 44100, "a loop is exactly its bars long");
    check(synth::render(loop, 22050) == a, "rendering is repeatable");
    // The last note's release and echoes wrap onto the start, so the seam
    // joins like any other pair of neighbouring samples.
    const levels::Stats st = levels::measure(a);
    // The floor of 8 keeps a small jump from failing where the samples near the seam hardly move.
    check(st.seamJump <= std::max(8, 2 * st.nearSeamStep), "loop seam is smooth");
    check(near(st.peakDb, -2, 0.1), "mix scaled to the default peak");
    bool tailAtStart = false;
    for (std::size_t i = 100; i < 2000; ++i)
        tailAtStart = tailAtStart || a[i] != 128;
    check(tailAtStart, "tails wrap to the start");

    synth::Score other = loop;
    other.seed = 8;
    check(synth::render(other, 22050) != a, "the seed changes the noise");

    const synth::Score shot = synth::parseScore(
        "peak -4\npatch p wave=sine a=0.01 d=0.1 s=0 r=0.01\nnote p at=0.1 f=440\n", "shot");
    // The note spans 0.1 to 0.22 seconds, samples 2205 to 4851. The size may be as low as 3969
    // because the quiet end rounds to 128.
    const auto b = synth::render(shot, 22050);
    const levels::Stats sb = levels::measure(b);
    check(b.size() % 2 == 0, "one-shot has an even sample count");
    // Held 0.11 s from 0.1 s, released over 0.01 s; the faint end rounds to silence.
    check(b.size() <= std::size_t(0.222 * 22050) && b.size() >= std::size_t(0.18 * 22050),
          "one-shot ends with its last note: " + std::to_string(b.size()));
    check(b[0] == 128 && b[2000] == 128, "silence before the note is exactly 128");
    check(b.back() == 128 && b[b.size() - 3] != 128, "one-shot ends on one silent sample");
    check(near(sb.peakDb, -4, 0.1), "peak directive obeyed");

    // Levelled by RMS, peaks are bent under the ceiling instead of clipping.
    synth::Score loud = loop;
    // A value below 0 switches from peak to RMS scaling. Bending the peaks changes the RMS, so the
    // target is met only within a tolerance.
    loud.rmsDb = -10;
    const levels::Stats sl = levels::measure(synth::render(loud, 22050));
    check(sl.peakDb <= -2 + 0.05 && sl.clipped == 0, "rms levelling keeps under the peak");
    check(near(sl.rmsDb, -10, 1.5), "rms levelling near its target: " + std::to_string(sl.rmsDb));
    check(parseError("rms 3").find("rms") != std::string::npos, "rms must be negative");

    // A narrow pulse must not shift the mean.
    const synth::Score pulse =
        synth::parseScore("patch p wave=pulse duty=0.125 a=0.01 r=0.01\nnote p at=0 f=330 dur=1\n", "pulse");
    // At duty 0.125 an uncorrected pulse averages 2 * 0.125 - 1 = -0.75.
    check(std::fabs(levels::measure(synth::render(pulse, 22050)).dcOffset) < 0.5, "pulse has no DC");
}

}  // namespace

int main()
{
    noteNames();
    wavLayout();
    levelRules();
    parseErrors();
    timing();
    rendering();
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
