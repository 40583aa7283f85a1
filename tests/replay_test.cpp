// The replay file: what the recorder writes the parser reads back bit for bit;
// every damaged, truncated or foreign file is refused with its own error and
// never read out of bounds (each file lives in a buffer of exactly its size,
// under AddressSanitizer); the recorder stays in the memory it reserved.
#include "replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "replay_v1.h"

namespace {

// Every word of the three generators gets its own value (0x11111111 to 0x44444444, 0x01020304 to
// 0x01020307, 0xfedcba98 down to 0xfedcba95), so a writer and a reader that disagree on the order
// of words or of generators fail the comparison instead of passing by luck.
ReplayStart sampleStart()
{
    ReplayStart s;
    for (std::uint32_t i = 0; i < 4; ++i) {
        s.particle[i] = 0x11111111u * (i + 1);
        s.wave[i] = 0x01020304u + i;
        s.game[i] = 0xfedcba98u - i;
    }
    s.crt = 0x8badf00du;
    s.eye = Vec3{1.5f, 600.25f, -400.0f};
    s.target = Vec3{-0.0f, 0.0f, 3.0e-39f};  // a negative zero and a subnormal survive
    s.height = 600.0f;
    s.distance = 400.0f;
    s.orbitAngle = 4.712389f;
    s.orbit = true;
    // The view of a frame drawn a little before, as a game's is.
    s.pickView = lookAt(Vec3{1.25f, 590.5f, -401.0f}, s.target);
    return s;
}

// Deterministic, so tests call it again to get the values they compare with. There are 72 pointer
// moves: the first sits between update 0 at the origin and update 1 at (0, -0.5), then one follows
// at each of the steps 1 to 71.
std::vector<ReplayInput> sampleInputs()
{
    std::vector<ReplayInput> inputs;
    for (int i = 0; i < 500; ++i) {
        ReplayInput in;
        // The pointer rests for stretches (no bytes for it) and moves between them.
        const int step = i / 7;
        in.x = std::sin(static_cast<float>(step)) * 1.3f;
        in.y = -0.0f + static_cast<float>(step % 5) * 0.25f - 0.5f;
        in.clicked = i % 11 == 3;
        in.viewFresh = i % 3 != 0;
        // The counts cover both lengths of the lives field, which holds seven bits a byte, low
        // bits first: 1 fits in one byte, 128 is the smallest that needs two (0x80 0x01), and 200
        // becomes 0xc8 0x01. Updates 40 and 41 test two such records in a row.
        in.addedLives = i == 40 ? 1 : i == 41 ? 200 : i == 300 ? 128 : 0;
        inputs.push_back(in);
    }
    // The first update at the origin: the pointer's first record is implied.
    inputs[0].x = 0.0f;
    inputs[0].y = 0.0f;
    return inputs;
}

// The update count must equal the number of sample inputs, or the parser refuses the file as bad
// content. The digest has eight different bytes, so a swapped byte order shows.
constexpr ReplaySummary SAMPLE_SUMMARY{500, 4321, 0x0123456789abcdefull};

// The good file that the other tests damage or convert. Failures to add are reported with EXPECT,
// because ASSERT returns without a value and cannot be used in a function that returns one.
std::vector<std::uint8_t> sampleFile()
{
    ReplayRecorder recorder(4096);
    recorder.begin(sampleStart());
    for (const ReplayInput& in : sampleInputs()) {
        EXPECT_TRUE(recorder.add(in));
    }
    return recorder.finish(SAMPLE_SUMMARY);
}

// Floats are compared by pattern because == is too lenient here: -0.0f equals 0.0f, while their
// bits are 0x80000000 and 0. Copying the bytes avoids reading a float through a pointer of another
// type.
std::uint32_t bits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Overwrites four bytes in place, lowest byte first: 0x7f800000 is stored as 00 00 80 7f. The
// caller must make sure that at + 4 lies within the file, and must reseal if the checksum is to
// match afterwards.
void put32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The checksum made right again after a change, so that the content checks are reached.
void reseal(std::vector<std::uint8_t>& file)
{
    // The sum covers everything but the last four bytes, where it is stored itself. The file must
    // hold at least four bytes, since size() - 4 would otherwise wrap to a huge length.
    put32(file, file.size() - 4, crc32(file.data(), file.size() - 4));
}

// Parses from a buffer of exactly the file's size.
ReplayError parse(const std::vector<std::uint8_t>& file, Replay& replay)
{
    // A vector can own spare capacity behind its last byte, where a read too far might go
    // unnoticed. A block of its own ends where the file ends, so the sanitizer catches the first
    // byte beyond it. An empty file still gets a block of one byte.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[file.size() ? file.size() : 1]);
    std::memcpy(exact.get(), file.data(), file.size());
    return parseReplay(exact.get(), file.size(), replay);
}

ReplayError parse(const std::vector<std::uint8_t>& file)
{
    Replay replay;
    return parse(file, replay);
}

// Input records start after the header; the sample's first one is a lone flags byte.
constexpr std::size_t FIRST_RECORD = REPLAY_HEADER_SIZE;

}  // namespace

TEST(ReplayFile, WhatIsRecordedIsReadBackBitForBit)
{
    const std::vector<std::uint8_t> file = sampleFile();
    Replay replay;
    // Parsing must succeed before anything else is compared, so this one stops the test.
    ASSERT_EQ(parse(file, replay), ReplayError::NONE);
    EXPECT_EQ(replay.recorded.updates, SAMPLE_SUMMARY.updates);
    EXPECT_EQ(replay.recorded.score, SAMPLE_SUMMARY.score);
    EXPECT_EQ(replay.recorded.digest, SAMPLE_SUMMARY.digest);

    const ReplayStart want = sampleStart();
    const ReplayStart& got = replay.start;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got.particle[i], want.particle[i]);
        EXPECT_EQ(got.wave[i], want.wave[i]);
        EXPECT_EQ(got.game[i], want.game[i]);
    }
    EXPECT_EQ(got.crt, want.crt);
    // Nine floats in the same order in both arrays, so a failing index names the field: 3 is the
    // target's negative zero and 5 its subnormal, the two that a conversion or a flush to zero
    // would change.
    const float wantFloats[] = {want.eye.x,    want.eye.y,   want.eye.z,     want.target.x,   want.target.y,
                                want.target.z, want.height, want.distance, want.orbitAngle};
    const float gotFloats[] = {got.eye.x,    got.eye.y,   got.eye.z,     got.target.x,   got.target.y,
                               got.target.z, got.height, got.distance, got.orbitAngle};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(bits(gotFloats[i]), bits(wantFloats[i])) << "camera field " << i;
    }
    EXPECT_EQ(got.orbit, want.orbit);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bits(got.pickView.m[i]), bits(want.pickView.m[i])) << "view element " << i;
    }

    ReplayReader reader(replay.input);
    // The same input object is passed to each call, so a value left over from the record before
    // would be caught: update 41 adds 200 lives and update 42 must read 0 again.
    ReplayInput in;
    for (const ReplayInput& want : sampleInputs()) {
        ASSERT_TRUE(reader.next(in));
        EXPECT_EQ(bits(in.x), bits(want.x));
        EXPECT_EQ(bits(in.y), bits(want.y));
        EXPECT_EQ(in.clicked, want.clicked);
        EXPECT_EQ(in.viewFresh, want.viewFresh);
        EXPECT_EQ(in.addedLives, want.addedLives);
    }
    // The reader must stop after the 500th update, not hand out a further one made from nothing.
    EXPECT_FALSE(reader.next(in));
    // A resting pointer costs one byte an update.
    EXPECT_LT(file.size(), REPLAY_HEADER_SIZE + 4 + 500 + 72 * 8 + 8);
}

TEST(ReplayFile, SaysWhoRecordedItAndVersion1FilesStillRead)
{
    const std::vector<std::uint8_t> file = sampleFile();
    Replay now;
    ASSERT_EQ(parse(file, now), ReplayError::NONE);
    EXPECT_EQ(now.origin.version, REPLAY_VERSION);
    EXPECT_EQ(now.origin.rules, REPLAY_RULES);
    EXPECT_EQ(now.origin.build, replayBuildVersion());
    EXPECT_EQ(now.origin.platform, replayPlatformName());
    EXPECT_FALSE(now.origin.build.empty());
    EXPECT_FALSE(now.origin.platform.empty());
    // Another name, other rules.
    EXPECT_NE(replayRulesOf("kolo rules 2"), REPLAY_RULES);

    // The older layout has no origin block, so the rules read as 0 and both texts as empty.
    // Summary, start and input bytes must come out the same as from the current layout.
    Replay then;
    ASSERT_EQ(parse(asVersion1(file), then), ReplayError::NONE);
    EXPECT_EQ(then.origin.version, 1);
    EXPECT_EQ(then.origin.rules, 0u);
    EXPECT_TRUE(then.origin.build.empty() && then.origin.platform.empty());
    EXPECT_EQ(then.recorded.score, now.recorded.score);
    EXPECT_EQ(then.recorded.digest, now.recorded.digest);
    EXPECT_EQ(then.start.crt, now.start.crt);
    EXPECT_EQ(then.input, now.input);
}

TEST(ReplayFile, BadFilesAreRefusedEachWithItsReason)
{
    const std::vector<std::uint8_t> good = sampleFile();
    using Change = std::function<void(std::vector<std::uint8_t>&)>;
    // Wraps a change so that the checksum is renewed after it. Without that, the checksum test
    // would answer first and the content check meant by the case would never run.
    const auto sealed = [](Change change) {
        return Change([change](std::vector<std::uint8_t>& f) {
            change(f);
            reseal(f);
        });
    };
    struct Case {
        const char* what;
        Change change;
        ReplayError expected;
    };
    // The offsets follow the header's layout: 8 version, 10 header size, 12 update count, 16 to 23
    // score, 124 orbit flag, from 200 the origin's texts. The expected errors also fix the order
    // of the checks. The leading bytes are compared before the length, so "hello" is foreign while
    // an empty file is truncated; the version comes before the checksum, so an unsealed version 0
    // still reports its version; and a file cut short is truncated, not a wrong checksum.
    const Case cases[] = {
        {"empty", [](auto& f) { f.clear(); }, ReplayError::TRUNCATED},
        {"the magic's first bytes", [](auto& f) { f.resize(5); }, ReplayError::TRUNCATED},
        {"the magic alone", [](auto& f) { f.resize(8); }, ReplayError::TRUNCATED},
        {"the header cut short", [](auto& f) { f.resize(100); }, ReplayError::TRUNCATED},
        {"the checksum cut off", [](auto& f) { f.resize(f.size() - 4); }, ReplayError::TRUNCATED},
        {"one byte short", [](auto& f) { f.pop_back(); }, ReplayError::TRUNCATED},
        {"a PNG", [](auto& f) { f.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13}); },
         ReplayError::FOREIGN},
        {"a text file", [](auto& f) { f.assign({'h', 'e', 'l', 'l', 'o'}); }, ReplayError::FOREIGN},
        {"one byte of another file", [](auto& f) { f.assign({'x'}); }, ReplayError::FOREIGN},
        {"version 3", sealed([](auto& f) { f[8] = 3; }), ReplayError::VERSION},
        {"version 1 with the header of 2", sealed([](auto& f) { f[8] = 1; }), ReplayError::BAD_CONTENT},
        {"a control character in the build", sealed([](auto& f) { f[201] = '\n'; }), ReplayError::BAD_CONTENT},
        {"a build text without its end", sealed([](auto& f) { std::memset(&f[200], 'a', 24); }),
         ReplayError::BAD_CONTENT},
        {"a platform text with a byte past its end", sealed([](auto& f) { f[247] = 'x'; }),
         ReplayError::BAD_CONTENT},
        {"a byte in the reserved end of the header", sealed([](auto& f) { f[250] = 1; }),
         ReplayError::BAD_CONTENT},
        {"version 0 unsealed", [](auto& f) { f[8] = 0; }, ReplayError::VERSION},
        {"another header size", sealed([](auto& f) { f[10] = 100; }), ReplayError::BAD_CONTENT},
        {"a byte too many", sealed([](auto& f) { f.insert(f.end() - 4, 0); }), ReplayError::BAD_CONTENT},
        {"a flipped bit in the input", [](auto& f) { f[FIRST_RECORD + 20] ^= 0x10; }, ReplayError::CHECKSUM},
        {"a flipped bit in the score", [](auto& f) { f[16] ^= 1; }, ReplayError::CHECKSUM},
        {"a flipped bit in the checksum", [](auto& f) { f.back() ^= 0x80; }, ReplayError::CHECKSUM},
        {"an unknown flag", sealed([](auto& f) { f[FIRST_RECORD] |= 0x40; }), ReplayError::BAD_CONTENT},
        {"one update more than recorded", sealed([](auto& f) { f[12] += 1; }), ReplayError::BAD_CONTENT},
        {"one update less than recorded", sealed([](auto& f) { f[12] -= 1; }), ReplayError::BAD_CONTENT},
        {"a negative score", sealed([](auto& f) { f[23] = 0x80; }), ReplayError::BAD_CONTENT},
        {"an orbit flag of 2", sealed([](auto& f) { f[124] = 2; }), ReplayError::BAD_CONTENT},
        {"a camera at infinity", sealed([](auto& f) { put32(f, 88, 0x7f800000u); }), ReplayError::BAD_CONTENT},
        {"a view of not-a-number", sealed([](auto& f) { put32(f, 140, 0x7fc00000u); }), ReplayError::BAD_CONTENT},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so one change cannot hide or cause the result of the
        // next.
        std::vector<std::uint8_t> file = good;
        c.change(file);
        EXPECT_EQ(parse(file), c.expected) << c.what;
    }
}

// Here the header stays valid and only the input record varies, so a refusal can come from nothing
// but the record.
TEST(ReplayFile, InputNoGameCanHaveIsRefused)
{
    // One update whose record is given in full: the pointer, then any lives.
    const auto single = [](std::vector<std::uint8_t> record) {
        // A real recording of one default update supplies the header and the checksum's place; its
        // own record is then cut out and replaced by the given bytes.
        ReplayRecorder recorder(4096);
        recorder.begin(sampleStart());
        recorder.add(ReplayInput{});
        std::vector<std::uint8_t> file = recorder.finish(ReplaySummary{1, 0, 0});
        file.erase(file.begin() + FIRST_RECORD, file.end() - 4);
        file.insert(file.begin() + FIRST_RECORD, record.begin(), record.end());
        // The header keeps the length of the input at offset 32. It must follow the new record, or
        // the file would be refused for its length before the record is looked at.
        put32(file, 32, static_cast<std::uint32_t>(record.size()));
        reseal(file);
        return file;
    };
    // Takes bit patterns instead of floats, so that an exact not-a-number or infinity can be
    // stored. The flag byte 4 announces a pointer, and x and y follow, four bytes each with the
    // lowest first.
    const auto pointer = [](std::uint32_t x, std::uint32_t y) {
        std::vector<std::uint8_t> r{4};
        for (std::uint32_t v : {x, y}) {
            for (int i = 0; i < 4; ++i) {
                r.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            }
        }
        return r;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> record;
        ReplayError expected;
    };
    // Lives are flagged by 8 and lie between 1 and 255: ff 01 is 127 + 128 = 255 and passes, 80 02
    // is 2 * 128 = 256 and does not. A flagged count of zero is refused too, as is a count whose
    // last byte still announces another. The pointer may leave the window, as 9000 does, but
    // 100000 is too far.
    const Case cases[] = {
        {"a plain update", {0}, ReplayError::NONE},
        {"a pointer at the picture's corner", pointer(bits(1.0f), bits(-1.0f)), ReplayError::NONE},
        {"a pointer far off the window", pointer(bits(9000.0f), bits(-9000.0f)), ReplayError::NONE},
        {"a pointer beyond any screen", pointer(bits(1.0e5f), 0), ReplayError::BAD_CONTENT},
        {"a pointer of not-a-number", pointer(0x7fc00000u, 0), ReplayError::BAD_CONTENT},
        {"a pointer at infinity", pointer(0, 0xff800000u), ReplayError::BAD_CONTENT},
        {"a pointer cut short", {4, 0, 0, 0}, ReplayError::BAD_CONTENT},
        {"lives: 3", {8, 3}, ReplayError::NONE},
        {"lives: 255 in two bytes", {8, 0xff, 0x01}, ReplayError::NONE},
        {"lives: none, yet flagged", {8, 0}, ReplayError::BAD_CONTENT},
        {"lives: 256", {8, 0x80, 0x02}, ReplayError::BAD_CONTENT},
        {"lives: a count without its end", {8, 0x81}, ReplayError::BAD_CONTENT},
        {"lives: a count of six bytes", {8, 0x81, 0x80, 0x80, 0x80, 0x80, 0x00}, ReplayError::BAD_CONTENT},
        {"two records for one update", {0, 0}, ReplayError::BAD_CONTENT},
        {"no record at all", {}, ReplayError::BAD_CONTENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(single(c.record)), c.expected) << c.what;
    }
}

// These values are finite and well formed, so they pass the content checks; they are refused only
// because the game could not have reached them. That is why the error differs from the one for an
// infinite camera.
TEST(ReplayFile, StartsNoGameCanHaveAreRefusedWithWhatIsWrong)
{
    using Change = std::function<void(ReplayStart&)>;
    struct Case {
        const char* what;
        Change change;
        bool possible;
    };
    // The inner lambda copies eye and target, because the parameters are gone by the time the
    // change is applied.
    const auto view = [](Vec3 eye, Vec3 target) { return [=](ReplayStart& s) { s.pickView = lookAt(eye, target); }; };
    // Possible and impossible starts are set close to each other to pin the limits: a target at z
    // = -300 passes and -301 fails, an eye at x = -1500 passes and 1600 fails. A generator may
    // hold a zero word, but not four of them, since an xorshift generator would then give zeros
    // for ever.
    const Case cases[] = {
        {"the sample", [](ReplayStart&) {}, true},
        {"the view before any frame was drawn", [](ReplayStart& s) { s.pickView = Matrix4(1); }, true},
        {"start-up's camera", [](ReplayStart& s) { s.eye = Vec3{0, 48, -32}, s.height = 600, s.distance = 400; }, true},
        {"the title's camera", [](ReplayStart& s) { s.eye = Vec3{-999, 1000, 3}, s.height = s.distance = 1000; }, true},
        {"a view from a far corner", view(Vec3{-1500, 1000, 1500}, Vec3{300, 0, -300}), true},
        {"an eye still at the origin", [](ReplayStart& s) { s.eye = Vec3{}; }, true},
        {"the orbit's lowest angle", [](ReplayStart& s) { s.orbitAngle = -3.1415927f; }, true},
        {"a generator that never drew", [](ReplayStart& s) { s.wave[0] = 123456789u, s.wave[3] = 0; }, true},

        {"the particles' generator all zero", [](ReplayStart& s) { std::memset(s.particle, 0, 16); }, false},
        {"the waves' generator all zero", [](ReplayStart& s) { std::memset(s.wave, 0, 16); }, false},
        {"the game's generator all zero", [](ReplayStart& s) { std::memset(s.game, 0, 16); }, false},
        {"an eye at 1e30", [](ReplayStart& s) { s.eye.y = 1.0e30f; }, false},
        {"an eye under the floor", [](ReplayStart& s) { s.eye.y = -50; }, false},
        {"an eye past the arena's side", [](ReplayStart& s) { s.eye.x = 1600; }, false},
        {"a target above the floor", [](ReplayStart& s) { s.target.y = 5; }, false},
        {"a target off the arena", [](ReplayStart& s) { s.target.z = -301; }, false},
        {"a height of 0", [](ReplayStart& s) { s.height = 0; }, false},
        {"a distance of 1e30", [](ReplayStart& s) { s.distance = 1.0e30f; }, false},
        {"an orbit angle of 100", [](ReplayStart& s) { s.orbitAngle = 100; }, false},
        {"a view of zeros", [](ReplayStart& s) { s.pickView = Matrix4(); }, false},
        {"a view that scales", [](ReplayStart& s) { s.pickView = Matrix4(2); }, false},
        {"a view that rolls", [](ReplayStart& s) { s.pickView = lookAt(s.eye, s.target), s.pickView.m[4] = 0.01f; }, false},
        {"a view that projects", [](ReplayStart& s) { s.pickView = Matrix4(1), s.pickView.m[11] = -1; }, false},
        {"a view moved past the eye's reach", [](ReplayStart& s) { s.pickView.m[14] = -1.0e6f; }, false},
    };
    for (const Case& c : cases) {
        ReplayStart start = sampleStart();
        c.change(start);
        // The recorder writes the start as it is given, without judging it, so an impossible one
        // reaches the parser in a file that is otherwise sound.
        ReplayRecorder recorder(4096);
        recorder.begin(start);
        for (const ReplayInput& in : sampleInputs()) {
            recorder.add(in);
        }
        Replay replay;
        const ReplayError error = parse(recorder.finish(SAMPLE_SUMMARY), replay);
        EXPECT_EQ(error, c.possible ? ReplayError::NONE : ReplayError::IMPOSSIBLE_START) << c.what;
        // Refused or not, the file is whole and read; the reason names the fault.
        EXPECT_EQ(replay.recorded.updates, SAMPLE_SUMMARY.updates) << c.what;
        const char* fault = replayStartFault(replay.start);
        // No fault text means a possible start, and this must agree with the parser's verdict. The
        // empty string stands in for a null pointer, which must not be streamed.
        EXPECT_EQ(fault == nullptr, c.possible) << c.what << ": " << (fault ? fault : "");
    }
}

TEST(ReplayFile, DamageOfAnyKindNeverReadsOutOfBounds)
{
    const std::vector<std::uint8_t> good = sampleFile();
    // A fixed seed makes each round repeatable, so a failing one can be run again with the same
    // damage.
    std::mt19937 random(2026);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> file = good;
        // The rounds fall into four equal kinds of 750: 0 cuts the file, 1 changes bytes and
        // leaves the checksum alone, 2 and 3 change bytes and reseal.
        const int kind = round % 4;
        if (kind == 0) {
            // The remainder lies between 0 and size - 1, so at least one byte is missing each
            // time.
            file.resize(random() % file.size());
        } else {
            for (int n = 1 + random() % 4; n > 0; --n) {
                // The mask runs from 1 to 255 and is never 0, so each hit changes its byte. Two
                // hits may still land on the same one.
                file[random() % file.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
            }
        }
        // Half of the damage comes with a checksum made right: the content
        // checks must hold without it.
        if (kind >= 2 && file.size() >= 4) {
            reseal(file);
        }
        Replay replay;
        const ReplayError error = parse(file, replay);
        if (error == ReplayError::NONE) {
            accepted += 1;
            // Whatever passed is walkable to the end, record by record.
            ReplayReader reader(replay.input);
            ReplayInput in;
            std::uint32_t n = 0;
            while (reader.next(in)) {
                ASSERT_TRUE(std::isfinite(in.x) && std::isfinite(in.y));
                n += 1;
            }
            // The parser promises as many records as the header states, so a replay can rely on
            // the count without checking it again.
            EXPECT_EQ(n, replay.recorded.updates);
        }
    }
    // Sealed damage to the values the reader cannot judge (the start, a pointer's bits) passes.
    EXPECT_GT(accepted, 0);
    // Kinds 2 and 3 make up 1500 resealed rounds. Staying below that number shows that the content
    // checks refused some damage that the checksum no longer betrayed.
    EXPECT_LT(accepted, 1500);
}

TEST(ReplayRecorder, RecordsWithoutAllocatingThenGrowsInBigStepsUpToItsCap)
{
    // Half an hour of play with the pointer moving every update stays in the
    // memory reserved when the recorder was made (the bench counts the frames'
    // allocations themselves).
    ReplayRecorder recorder;
    recorder.begin(sampleStart());
    // Taken after begin, so the address is that of the buffer in use; if it is unchanged at the
    // end, no reallocation has moved it.
    const std::uint8_t* memory = recorder.bytes().data();
    ReplayInput in;
    // 60 updates a second for 30 minutes are 108000. At 9 bytes for a moved pointer this is about
    // 972000 bytes, which the first reserve must hold together with the header.
    for (std::uint32_t i = 0; i < 60 * 60 * 30; ++i) {
        // The value differs from the one before on each update, also where it wraps from 0.999 to
        // 0, so no record gets the short form of a resting pointer.
        in.x = static_cast<float>(i % 1000) * 0.001f;
        in.clicked = i % 60 == 0;
        ASSERT_TRUE(recorder.add(in));
    }
    EXPECT_EQ(recorder.bytes().data(), memory);
    EXPECT_EQ(recorder.bytes().capacity(), ReplayRecorder::FIRST_RESERVE);

    // A small reserve doubles as it fills; past the cap the recording is given up.
    ReplayRecorder small(1024, 8192);
    small.begin(sampleStart());
    std::size_t growths = 0;
    std::size_t capacity = small.bytes().capacity();
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < 2000 && small.add(in); ++i) {
        // Set after the add, for the next one. The first add still uses 0.999 from the loop above,
        // so the pointer moves there as well.
        in.x = static_cast<float>(i);
        kept += 1;
        if (small.bytes().capacity() != capacity) {
            EXPECT_EQ(small.bytes().capacity(), capacity * 2);
            capacity = small.bytes().capacity();
            growths += 1;
        }
    }
    EXPECT_EQ(growths, 3u);
    EXPECT_FALSE(small.active());
    EXPECT_LT(kept, 2000u);
    // The input that did not fit is not counted, so the recorder's count matches the adds that
    // returned true.
    EXPECT_EQ(small.updates(), kept);
}
