#pragma once

// Replays: each game's input as the game received it, update by update, with
// everything the game started from, so that the same game can be played again
// on any build. This module is the file format alone: its parser, its reader
// and its recorder, with nothing of the game around them (the frame loop's
// hooks are app_replay.h, the replays folder replay_files.h).
//
// The file (all numbers little-endian):
//   0  "KOLOREP" 0x1a   magic
//   8  u16 version (2; 1 is still read), u16 header size (256; 192 in version 1)
//  12  u32 updates, i64 stored score, u64 digest of the world, u32 input bytes
//  36  the start: three xorshift states (particles, waves, game screen: x y z w),
//      the C runtime generator's state, the camera (eye, target, height,
//      distance, orbit angle as float bits; u32 orbit), the view the first
//      update picks through (16 float bits)
// 192  (version 2) who recorded it: u64 the rules' identity (REPLAY_RULES),
//      the build's version and its platform as ASCII, 24 bytes each, padded
//      with zeros; 8 bytes of zeros
// 256  the input, one record per update: a flags byte (1 click, 2 a frame was
//      drawn since the last update, 4 the pointer moved: x and y follow as float
//      bits, 8 lives were added: their count follows as LEB128; version 1 files
//      have them from 192)
// end  u32 CRC-32 of everything before it

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "math.h"

constexpr char REPLAY_EXTENSION[] = ".kolorep";
constexpr std::uint16_t REPLAY_VERSION = 2;
constexpr std::size_t REPLAY_HEADER_SIZE = 256;
constexpr std::size_t REPLAY_HEADER_SIZE_V1 = 192;
constexpr std::size_t REPLAY_ORIGIN_TEXT = 24;

// The rules the same input plays the same game under: the name changes with
// anything that would play a recorded input differently (the arithmetic, the
// generators and their draws, the waves, the scoring), so that a replay of
// other rules is told apart from a damaged or forged one.
constexpr char REPLAY_RULES_NAME[] = "kolo rules 1";
constexpr std::uint64_t replayRulesOf(const char* name)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (; *name; ++name) {
        h = (h ^ static_cast<unsigned char>(*name)) * 0x100000001b3ull;
    }
    return h;
}
constexpr std::uint64_t REPLAY_RULES = replayRulesOf(REPLAY_RULES_NAME);
// Larger files are refused before they are read.
constexpr std::size_t REPLAY_MAX_FILE = 64u << 20;
// A program given a replay it cannot play ends with this code.
constexpr int EXIT_BAD_REPLAY = 4;

struct ReplayStart {
    std::uint32_t particle[4] = {};  // xorshift x, y, z, w
    std::uint32_t wave[4] = {};
    std::uint32_t game[4] = {};
    std::uint32_t crt = 0;
    Vec3 eye;
    Vec3 target;
    float height = 0.0f;
    float distance = 0.0f;
    float orbitAngle = 0.0f;
    bool orbit = false;
    Matrix4 pickView;
};

struct ReplayInput {
    float x = 0.0f;  // the pointer on the picture (Mouse::position)
    float y = 0.0f;
    bool clicked = false;
    // A frame was drawn since the previous update, so the view the player picks
    // through is the camera's current one; otherwise the older one still holds.
    bool viewFresh = false;
    std::uint32_t addedLives = 0;
};

// Who recorded a replay. Version 1 files name neither (rules 0, empty texts).
struct ReplayOrigin {
    std::uint16_t version = 0;
    std::uint64_t rules = 0;
    std::string build;     // the recording program's version, "1.0.0"
    std::string platform;  // "linux-x86_64", "windows-x86", "web", ...
};

// This build's version and platform, as its recordings name them.
const char* replayBuildVersion();
const char* replayPlatformName();

// What a replay ends with; the file keeps the recorded game's.
struct ReplaySummary {
    std::uint32_t updates = 0;
    std::int64_t score = 0;
    std::uint64_t digest = 0;
};

enum class ReplayError {
    NONE,
    UNREADABLE,   // the file cannot be opened or read
    TOO_LARGE,
    TRUNCATED,    // shorter than its header says
    FOREIGN,      // not a replay at all
    VERSION,      // a version this build does not know
    CHECKSUM,     // damaged
    BAD_CONTENT,  // a valid checksum over values no game can have
    // A whole, well-formed file whose start no game can have (replayStartFault
    // says what); `replay` is filled all the same, so that it can be told.
    IMPOSSIBLE_START,
};

// A Japanese text for the log and the player; a short English name for tools.
const char* replayErrorText(ReplayError error);
const char* replayErrorName(ReplayError error);

// The parsed form of a replay file. The input stays encoded in `input` and is
// read one update at a time by ReplayReader.
struct Replay {
    ReplayOrigin origin;
    ReplaySummary recorded;
    ReplayStart start;
    std::vector<std::uint8_t> input;
};

// Checks a whole file and fills `replay`; any fault is refused, nothing is
// trusted before the checksum and every input record is decoded once.
ReplayError parseReplay(const std::uint8_t* data, std::size_t size, Replay& replay);

// What in a start no game can have (null when a game can start so): what the
// game's own camera, view and generators can reach, so that a forged start
// never reaches the core's fatal checks.
const char* replayStartFault(const ReplayStart& start);

// Walks the input records of a parsed replay.
class ReplayReader {
public:
    explicit ReplayReader(const std::vector<std::uint8_t>& input) : m_input(&input) {}
    // False at the end, or at a malformed record.
    bool next(ReplayInput& input);

private:
    const std::vector<std::uint8_t>* m_input;
    std::size_t m_at = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;
};

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

// Records one game into memory reserved ahead, so that recording allocates
// nothing while the game runs: a game longer than the reserve grows it in big
// steps (about once every half hour of play) up to a cap, beyond which the
// recording is given up with a log line.
class ReplayRecorder {
public:
    static constexpr std::size_t FIRST_RESERVE = 1u << 20;
    static constexpr std::size_t MAX_RESERVE = REPLAY_MAX_FILE;

    explicit ReplayRecorder(std::size_t reserve = FIRST_RESERVE, std::size_t cap = MAX_RESERVE);
    void begin(const ReplayStart& start);
    // False once the recording has been given up (too long).
    bool add(const ReplayInput& input);
    // Completes the file in place: header, summary and checksum.
    const std::vector<std::uint8_t>& finish(const ReplaySummary& summary);
    void stop() { m_active = false; }

    bool active() const { return m_active; }
    std::uint32_t updates() const { return m_updates; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_cap;
    ReplayStart m_start;
    std::uint32_t m_updates = 0;
    float m_x = 0.0f;
    float m_y = 0.0f;
    bool m_active = false;
};

// A replay's digest of the world starts here; each update's world is folded in
// (mixWorldDigest, app_replay.h).
constexpr std::uint64_t DIGEST_START = 0xcbf29ce484222325ull;

// One value's bytes folded into a digest (FNV-1a).
template <typename T>
void mixDigest(std::uint64_t& hash, const T& value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) {
        hash = (hash ^ b) * 0x100000001b3ull;
    }
}

// "updates=N score=S digest=D": the same words in every build's log.
std::string replaySummaryText(const ReplaySummary& summary);

// A kept replay's name: the stored row's id and its score.
std::string replayName(std::int64_t id, std::int64_t score);
