// The replay file: its layout, the parser and reader, and the recorder.
#include "replay.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <glog/logging.h>

#include "cube.h"
#include "float_math.h"
#include "little_endian.h"
#include "replay_platforms.h"

namespace {

constexpr std::uint8_t MAGIC[8] = {'K', 'O', 'L', 'O', 'R', 'E', 'P', 0x1a};
// Each update's record opens with one byte of these flags. IN_CLICK and IN_VIEW_FRESH are complete
// in their bit; IN_POINTER announces eight bytes of x and y, and IN_LIVES a variable-length count
// after them. An update where nothing happens costs a single zero byte.
constexpr std::uint8_t IN_CLICK = 1;
constexpr std::uint8_t IN_VIEW_FRESH = 2;
constexpr std::uint8_t IN_POINTER = 4;
constexpr std::uint8_t IN_LIVES = 8;
// The flag byte, two floats, and the five bytes a 32-bit count takes at seven bits each.
// ReplayRecorder::add keeps this much free before it writes.
constexpr std::size_t MAX_INPUT_RECORD = 1 + 8 + 5;
constexpr std::size_t CHECKSUM_SIZE = 4;
// A pointer further out than this is no cursor position on any screen.
constexpr float MAX_POINTER = 1.0e4f;
// Lives a host could add in one update, and over a whole game.
constexpr std::uint32_t MAX_LIVES_PER_UPDATE = 255;
constexpr std::uint64_t MAX_LIVES_PER_GAME = 1000000;

// The reach of the game's camera at the start of a game. Its target is on the
// floor within the arena; the heights and distances are the ones the screens
// and the player set (550 .. 1000 over the target, 350 .. 1200 behind it); its
// orbit angle is kept in [-pi, pi) or set to 3 pi / 2. The eye starts at the
// origin and only ever moves part of the way toward a goal, so it stays in
// the box of the origin and every goal (a unit wider for the rounding).
constexpr float MIN_HEIGHT = 550.0f;
constexpr float MAX_HEIGHT = 1000.0f;
constexpr float MIN_DISTANCE = 350.0f;
constexpr float MAX_DISTANCE = 1200.0f;
constexpr float MIN_ORBIT_ANGLE = -3.1415927f;
constexpr float MAX_ORBIT_ANGLE = 4.712389f;
constexpr float EYE_SIDE = FIELD_HALF + MAX_DISTANCE + 1.0f;
constexpr float EYE_BOTTOM = -1.0f;
constexpr float EYE_TOP = MAX_HEIGHT + 1.0f;
// A view the camera made (Camera::viewMatrix) turns without scaling: its rows
// are of unit length and square to each other up to the rounding, it never
// rolls (the side axis stays level) and it moves by at most the eye's reach.
constexpr float VIEW_TOLERANCE = 1.0e-4f;
// The shift is the eye measured along the view's unit axes, so no part of it exceeds the eye's
// distance from the origin, which is at most the sum of its three coordinates.
constexpr float MAX_VIEW_SHIFT = 2.0f * EYE_SIDE + EYE_TOP;

// Offsets of the header's fields.
constexpr std::size_t AT_VERSION = 8;
constexpr std::size_t AT_HEADER_SIZE = 10;
constexpr std::size_t AT_UPDATES = 12;
constexpr std::size_t AT_SCORE = 16;
constexpr std::size_t AT_DIGEST = 24;
constexpr std::size_t AT_INPUT_SIZE = 32;
constexpr std::size_t AT_START = 36;
// From here on the fields exist only from version 2; parseReplay leaves them unread in a version 1
// file.
constexpr std::size_t AT_RULES = 192;
constexpr std::size_t AT_BUILD = 200;
constexpr std::size_t AT_PLATFORM = AT_BUILD + REPLAY_ORIGIN_TEXT;
constexpr std::size_t AT_RESERVED = AT_PLATFORM + REPLAY_ORIGIN_TEXT;

#ifndef KOLO_VERSION_TEXT
#define KOLO_VERSION_TEXT "0"
#endif
#if defined(__EMSCRIPTEN__)
// An index into REPLAY_PLATFORMS, so the numbers must keep to that table's order. _WIN64 is tested
// before _WIN32 because 64-bit Windows defines both.
constexpr int PLATFORM = 4;
#elif defined(_WIN64)
constexpr int PLATFORM = 2;
#elif defined(_WIN32)
constexpr int PLATFORM = 3;
#elif defined(__linux__) && defined(__x86_64__)
constexpr int PLATFORM = 0;
#elif defined(__linux__)
constexpr int PLATFORM = 1;
#else
constexpr int PLATFORM = 5;
#endif
constexpr const char* PLATFORM_NAME = REPLAY_PLATFORMS[PLATFORM].id;
// sizeof counts the terminator and length does not, hence <= in one test and < in the other. Both
// leave at least one zero in the field, which takeText insists on.
static_assert(sizeof KOLO_VERSION_TEXT <= REPLAY_ORIGIN_TEXT &&
                  std::char_traits<char>::length(PLATFORM_NAME) < REPLAY_ORIGIN_TEXT,
              "the header's texts hold the version and the platform");

// The CRC-32 remainder of each byte value for the reflected polynomial, lowest bit first, worked
// out at compile time so that crc32 takes one table read per byte.
struct CrcTable {
    std::uint32_t v[256];
    constexpr CrcTable() : v()
    {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
            v[i] = c;
        }
    }
};
constexpr CrcTable CRC_TABLE;

using le::get16;
using le::get32;
using le::get64;
using le::put16;
using le::put32;
using le::put64;

// The start block, field by field in file order, for both directions.
template <typename Visit>
void visitStart(Visit&& visit, ReplayStart& s)
{
    // This order is the file format: moving a field here makes existing files read wrongly. 12
    // generator words, crt, 9 floats, the orbit flag and 16 matrix floats are 39 words, or 156
    // bytes, which fills the header exactly from AT_START (36) to AT_RULES (192).
    for (std::uint32_t* words : {s.particle, s.wave, s.game}) {
        for (int i = 0; i < 4; ++i) {
            visit.word(words[i]);
        }
    }
    visit.word(s.crt);
    for (float* f : {&s.eye.x, &s.eye.y, &s.eye.z, &s.target.x, &s.target.y, &s.target.z, &s.height, &s.distance,
                     &s.orbitAngle}) {
        visit.real(*f);
    }
    visit.flag(s.orbit);
    for (float& f : s.pickView.m) {
        visit.real(f);
    }
}

// Writes each field as a 32-bit word and steps on, without a bounds check: p must have the whole
// start block ahead of it. Floats go out as their bits, so they come back exactly.
struct StartWriter {
    std::uint8_t* p;
    void word(std::uint32_t v) { put32(p, v), p += 4; }
    void real(float f) { word(bitsOf(f)); }
    void flag(bool b) { word(b ? 1u : 0u); }
};

// The mirror of StartWriter. A bad value does not stop the reading; it clears sound, which nothing
// sets again, so parseReplay needs just one test after the whole block.
struct StartReader {
    const std::uint8_t* p;
    bool sound = true;
    std::uint32_t take() { const std::uint32_t v = get32(p); p += 4; return v; }
    void word(std::uint32_t& v) { v = take(); }
    void real(float& f)
    {
        f = floatOf(take());
        sound = sound && std::isfinite(f);
    }
    void flag(bool& b)
    {
        const std::uint32_t v = take();
        // Only 0 and 1 are accepted, the two words StartWriter::flag produces.
        sound = sound && v <= 1;
        b = v == 1;
    }
};

bool usablePointer(float v)
{
    return std::isfinite(v) && std::fabs(v) <= MAX_POINTER;
}

// Both ends belong to the range, and not-a-number fails.
bool within(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

bool aViewOfTheCamera(const Matrix4& view)
{
    const float* m = view.m;
    // These elements are compared exactly, since a level look-at matrix has them as plain
    // constants; only the computed rows below get a tolerance.
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f || m[4] != 0.0f) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = i; j < 3; ++j) {
            // The dot product of rows i and j must be 1 for a row with itself and 0 for two
            // different rows. Starting j at i covers the six distinct pairs.
            const float d = m[4 * i] * m[4 * j] + m[4 * i + 1] * m[4 * j + 1] + m[4 * i + 2] * m[4 * j + 2];
            // Written as a negated <= so that not-a-number, which huge finite elements can produce
            // by overflowing, is refused too.
            if (!(std::fabs(d - (i == j ? 1.0f : 0.0f)) <= VIEW_TOLERANCE)) {
                return false;
            }
        }
    }
    return std::fabs(m[12]) <= MAX_VIEW_SHIFT && std::fabs(m[13]) <= MAX_VIEW_SHIFT &&
           std::fabs(m[14]) <= MAX_VIEW_SHIFT;
}

// Each generator starts from fixed x, y, z that are not all zero, and a draw
// maps a state that is not all zero to another such: all zeros is the one
// state none can reach (every other one lies on its single cycle).
bool aDrawnState(const std::uint32_t (&words)[4])
{
    return (words[0] | words[1] | words[2] | words[3]) != 0;
}

void putText(std::uint8_t* p, const char* text)
{
    // The zeros go in first and become both terminator and padding. There is no length check here;
    // the static_assert above covers the two texts finish passes.
    std::memset(p, 0, REPLAY_ORIGIN_TEXT);
    std::memcpy(p, text, std::strlen(text));
}

// Printable ASCII padded with zeros, and never full (so always terminated).
bool takeText(const std::uint8_t* p, std::string& text)
{
    std::size_t n = 0;
    while (n < REPLAY_ORIGIN_TEXT && p[n] != 0) {
        if (p[n] < 0x20 || p[n] > 0x7e) {
            return false;
        }
        n += 1;
    }
    // No zero was found, so the text fills its field.
    if (n == REPLAY_ORIGIN_TEXT) {
        return false;
    }
    // Bytes after the first zero must be zero as well, so nothing can hide behind the text. The
    // caller's string is set only once this has passed.
    for (std::size_t i = n; i < REPLAY_ORIGIN_TEXT; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    text.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

}  // namespace

const char* replayBuildVersion()
{
    return KOLO_VERSION_TEXT;
}

const char* replayPlatformName()
{
    return PLATFORM_NAME;
}

const char* replayErrorText(ReplayError error)
{
    switch (error) {
    case ReplayError::NONE:
        return "問題ありません";
    case ReplayError::UNREADABLE:
        return "リプレイファイルを読めません";
    case ReplayError::TOO_LARGE:
        return "リプレイファイルが大きすぎます";
    case ReplayError::TRUNCATED:
        return "リプレイファイルが途中で切れています";
    case ReplayError::FOREIGN:
        return "リプレイファイルではありません";
    case ReplayError::VERSION:
        return "このバージョンでは再生できないリプレイファイルです";
    case ReplayError::CHECKSUM:
        return "リプレイファイルが壊れています (チェックサムが合いません)";
    case ReplayError::BAD_CONTENT:
        return "リプレイファイルの中身が壊れています";
    case ReplayError::IMPOSSIBLE_START:
        return "リプレイファイルの始まりがゲームにありえない状態です";
    }
    // Reached only by a value that is none of the enumerators. Without a default label the
    // compiler can warn when a new one lacks its text.
    return "?";
}

const char* replayErrorName(ReplayError error)
{
    switch (error) {
    case ReplayError::NONE:
        return "ok";
    case ReplayError::UNREADABLE:
        return "cannot be read";
    case ReplayError::TOO_LARGE:
        return "too large";
    case ReplayError::TRUNCATED:
        return "truncated";
    case ReplayError::FOREIGN:
        return "not a replay file";
    case ReplayError::VERSION:
        return "unknown version";
    case ReplayError::CHECKSUM:
        return "damaged (checksum)";
    case ReplayError::BAD_CONTENT:
        return "damaged (content)";
    case ReplayError::IMPOSSIBLE_START:
        return "a start no game can have";
    }
    return "?";
}

// The inversion on entry undoes the one on exit, so a result can be passed back as crc to go on
// with the next piece of data. Empty data returns crc unchanged.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc)
{
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc = CRC_TABLE.v[(crc ^ data[i]) & 0xffu] ^ (crc >> 8);
    }
    return ~crc;
}

// Decodes the record at m_at. False means either the end of the input or a bad record, which
// parseReplay tells apart by the expected number of updates. After false, input may be partly
// filled and must not be used.
bool ReplayReader::next(ReplayInput& input)
{
    const std::vector<std::uint8_t>& in = *m_input;
    if (m_at >= in.size()) {
        return false;
    }
    const std::uint8_t flags = in[m_at++];
    if (flags & ~(IN_CLICK | IN_VIEW_FRESH | IN_POINTER | IN_LIVES)) {
        return false;
    }
    if (flags & IN_POINTER) {
        // Subtracting cannot wrap, as m_at is at most the size here. A record without IN_POINTER
        // repeats the position kept in m_x and m_y.
        if (in.size() - m_at < 8) {
            return false;
        }
        m_x = floatOf(get32(&in[m_at]));
        m_y = floatOf(get32(&in[m_at + 4]));
        m_at += 8;
        if (!usablePointer(m_x) || !usablePointer(m_y)) {
            return false;
        }
    }
    input.x = m_x;
    input.y = m_y;
    input.clicked = flags & IN_CLICK;
    input.viewFresh = flags & IN_VIEW_FRESH;
    input.addedLives = 0;
    if (flags & IN_LIVES) {
        std::uint32_t lives = 0;
        for (int shift = 0;; shift += 7) {
            // Allows shifts of 0, 7, 14, 21 and 28, five bytes at most, so the shift stays below
            // the 32 bits of the type.
            if (m_at >= in.size() || shift > 28) {
                return false;
            }
            const std::uint8_t b = in[m_at++];
            lives |= static_cast<std::uint32_t>(b & 0x7fu) << shift;
            if (!(b & 0x80u)) {
                break;
            }
        }
        // A zero count is refused because the recorder leaves IN_LIVES clear for it.
        if (lives == 0 || lives > MAX_LIVES_PER_UPDATE) {
            return false;
        }
        input.addedLives = lives;
    }
    return true;
}

// Checks run from the outside in, each making the next read possible: magic, version, sizes,
// checksum, then content. The result is built in a local, so replay keeps its old value on every
// error except IMPOSSIBLE_START.
ReplayError parseReplay(const std::uint8_t* data, std::size_t size, Replay& replay)
{
    // A file shorter than the magic is compared as far as it goes: the three bytes "KOL" count as
    // truncated, while "KOX" is foreign.
    const std::size_t magicSeen = size < sizeof MAGIC ? size : sizeof MAGIC;
    if (size == 0 || std::memcmp(data, MAGIC, magicSeen) != 0) {
        return size == 0 ? ReplayError::TRUNCATED : ReplayError::FOREIGN;
    }
    if (size < AT_HEADER_SIZE + 2) {
        return ReplayError::TRUNCATED;
    }
    const std::uint16_t version = get16(data + AT_VERSION);
    if (version != 1 && version != REPLAY_VERSION) {
        return ReplayError::VERSION;
    }
    const std::size_t headerSize = version == 1 ? REPLAY_HEADER_SIZE_V1 : REPLAY_HEADER_SIZE;
    if (get16(data + AT_HEADER_SIZE) != headerSize) {
        return ReplayError::BAD_CONTENT;
    }
    if (size < headerSize + CHECKSUM_SIZE) {
        return ReplayError::TRUNCATED;
    }
    // Kept in 64 bits so that a size near 4 GiB plus header and checksum does not wrap where
    // size_t has 32.
    const std::uint64_t inputSize = get32(data + AT_INPUT_SIZE);
    const std::uint64_t whole = headerSize + inputSize + CHECKSUM_SIZE;
    if (size < whole) {
        return ReplayError::TRUNCATED;
    }
    if (size > whole) {
        return ReplayError::BAD_CONTENT;
    }
    // The sum covers everything before its own four bytes. Testing it ahead of the fields lets
    // accidental damage be reported as such rather than as bad content.
    if (crc32(data, size - CHECKSUM_SIZE) != get32(data + size - CHECKSUM_SIZE)) {
        return ReplayError::CHECKSUM;
    }

    Replay r;
    r.origin.version = version;
    if (version >= 2) {
        r.origin.rules = get64(data + AT_RULES);
        if (!takeText(data + AT_BUILD, r.origin.build) || !takeText(data + AT_PLATFORM, r.origin.platform)) {
            return ReplayError::BAD_CONTENT;
        }
        for (std::size_t i = AT_RESERVED; i < REPLAY_HEADER_SIZE; ++i) {
            if (data[i] != 0) {
                return ReplayError::BAD_CONTENT;
            }
        }
    }
    r.recorded.updates = get32(data + AT_UPDATES);
    r.recorded.score = static_cast<std::int64_t>(get64(data + AT_SCORE));
    r.recorded.digest = get64(data + AT_DIGEST);
    StartReader start{data + AT_START};
    visitStart(start, r.start);
    if (!start.sound || r.recorded.score < 0) {
        return ReplayError::BAD_CONTENT;
    }
    r.input.assign(data + headerSize, data + headerSize + inputSize);

    // Every record once: the count, the values and the end must all agree.
    ReplayReader reader(r.input);
    ReplayInput input;
    std::uint64_t lives = 0;
    for (std::uint32_t i = 0; i < r.recorded.updates; ++i) {
        if (!reader.next(input)) {
            return ReplayError::BAD_CONTENT;
        }
        lives += input.addedLives;
    }
    if (reader.next(input) || lives > MAX_LIVES_PER_GAME) {
        return ReplayError::BAD_CONTENT;
    }
    // Tested before r is moved from. A replay with an impossible start is still handed over, so
    // the caller has its contents as well as the error.
    const bool possible = replayStartFault(r.start) == nullptr;
    replay = std::move(r);
    return possible ? ReplayError::NONE : ReplayError::IMPOSSIBLE_START;
}

// Returns the first fault found, or null when the start is possible. The crt word is not tested.
const char* replayStartFault(const ReplayStart& s)
{
    if (!aDrawnState(s.particle) || !aDrawnState(s.wave) || !aDrawnState(s.game)) {
        return "a random generator in the all-zero state";
    }
    if (!within(s.target.x, -FIELD_HALF, FIELD_HALF) || s.target.y != 0.0f ||
        !within(s.target.z, -FIELD_HALF, FIELD_HALF)) {
        return "the camera looks at a point off the floor";
    }
    if (!within(s.height, MIN_HEIGHT, MAX_HEIGHT) || !within(s.distance, MIN_DISTANCE, MAX_DISTANCE)) {
        return "the camera's height or distance is out of range";
    }
    if (!within(s.orbitAngle, MIN_ORBIT_ANGLE, MAX_ORBIT_ANGLE)) {
        return "the camera's orbit angle is out of range";
    }
    if (!within(s.eye.x, -EYE_SIDE, EYE_SIDE) || !within(s.eye.y, EYE_BOTTOM, EYE_TOP) ||
        !within(s.eye.z, -EYE_SIDE, EYE_SIDE)) {
        return "the camera's eye is out of its reach";
    }
    if (!aViewOfTheCamera(s.pickView)) {
        return "the first view is none the camera makes";
    }
    return nullptr;
}

// The buffer has room for at least a header and checksum, so doubling it in add really grows it.
// The cap limits that growth, not this first reservation.
ReplayRecorder::ReplayRecorder(std::size_t reserve, std::size_t cap) : m_cap(cap)
{
    m_bytes.reserve(reserve > REPLAY_HEADER_SIZE + CHECKSUM_SIZE ? reserve : REPLAY_HEADER_SIZE + CHECKSUM_SIZE);
}

// Drops the previous game's bytes but keeps the memory. The header is only zeros for now, since
// score, digest and sizes are known at the end; the start is copied for finish to write then.
void ReplayRecorder::begin(const ReplayStart& start)
{
    m_bytes.assign(REPLAY_HEADER_SIZE, 0);
    m_start = start;
    m_updates = 0;
    m_x = 0.0f;
    m_y = 0.0f;
    m_active = true;
}

bool ReplayRecorder::add(const ReplayInput& input)
{
    if (!m_active) {
        return false;
    }
    // Asks for the largest record and the checksum, 18 bytes, so neither the writes below nor
    // finish reallocate. With a capacity of 1000, a size of 982 still fits and 983 doubles it.
    if (m_bytes.size() + MAX_INPUT_RECORD + CHECKSUM_SIZE > m_bytes.capacity()) {
        const std::size_t grown = m_bytes.capacity() * 2;
        // Recording ends for good here: later calls return false until begin starts another game.
        if (grown > m_cap) {
            LOG(ERROR) << "リプレイが長すぎるため、このゲームの記録をやめます (" << m_updates << " 更新)";
            m_active = false;
            return false;
        }
        // Rare: a game of half an hour or more. One step for the next as long.
        m_bytes.reserve(grown);
        LOG(INFO) << "リプレイの記録領域を " << grown << " バイトに広げました";
    }
    std::uint8_t flags = 0;
    flags |= input.clicked ? IN_CLICK : 0;
    flags |= input.viewFresh ? IN_VIEW_FRESH : 0;
    // Bits are compared, not values, so a change from 0.0 to -0.0 is stored and plays back
    // exactly. The first update is measured against 0, 0.
    const bool moved = m_updates == 0 ? (bitsOf(input.x) != 0 || bitsOf(input.y) != 0)
                                      : (bitsOf(input.x) != bitsOf(m_x) || bitsOf(input.y) != bitsOf(m_y));
    flags |= moved ? IN_POINTER : 0;
    // Cut to the most the reader accepts: 300 would be stored as 255.
    const std::uint32_t lives = input.addedLives < MAX_LIVES_PER_UPDATE ? input.addedLives : MAX_LIVES_PER_UPDATE;
    flags |= lives > 0 ? IN_LIVES : 0;
    m_bytes.push_back(flags);
    if (moved) {
        std::uint8_t p[8];
        put32(p, bitsOf(input.x));
        put32(p + 4, bitsOf(input.y));
        m_bytes.insert(m_bytes.end(), p, p + 8);
        m_x = input.x;
        m_y = input.y;
    }
    // Seven bits at a time, lowest first, with the top bit set while more follow: 200 becomes
    // 0xc8, 0x01, read back as 72 + 128. Zero writes nothing.
    for (std::uint32_t v = lives; v > 0;) {
        const std::uint8_t b = v & 0x7fu;
        v >>= 7;
        m_bytes.push_back(static_cast<std::uint8_t>(b | (v > 0 ? 0x80u : 0u)));
    }
    m_updates += 1;
    return true;
}

// Fills in the header that begin left blank and appends the checksum. Call it once per begin, as a
// second call would count the first checksum as input. The returned reference is to the recorder's
// own buffer, which the next begin overwrites.
const std::vector<std::uint8_t>& ReplayRecorder::finish(const ReplaySummary& summary)
{
    std::uint8_t* h = m_bytes.data();
    std::memcpy(h, MAGIC, sizeof MAGIC);
    put16(h + AT_VERSION, REPLAY_VERSION);
    put16(h + AT_HEADER_SIZE, static_cast<std::uint16_t>(REPLAY_HEADER_SIZE));
    put32(h + AT_UPDATES, m_updates);
    put64(h + AT_SCORE, static_cast<std::uint64_t>(summary.score));
    put64(h + AT_DIGEST, summary.digest);
    // Taken before the checksum is appended, so everything past the header is input.
    put32(h + AT_INPUT_SIZE, static_cast<std::uint32_t>(m_bytes.size() - REPLAY_HEADER_SIZE));
    StartWriter writer{h + AT_START};
    visitStart(writer, m_start);
    put64(h + AT_RULES, REPLAY_RULES);
    putText(h + AT_BUILD, KOLO_VERSION_TEXT);
    putText(h + AT_PLATFORM, PLATFORM_NAME);
    std::memset(h + AT_RESERVED, 0, REPLAY_HEADER_SIZE - AT_RESERVED);
    std::uint8_t sum[CHECKSUM_SIZE];
    // Must come after the last header field is written, because the sum covers the header too.
    put32(sum, crc32(m_bytes.data(), m_bytes.size()));
    m_bytes.insert(m_bytes.end(), sum, sum + CHECKSUM_SIZE);
    m_active = false;
    return m_bytes;
}

std::string replaySummaryText(const ReplaySummary& s)
{
    // Enough for the longest text: 23 characters of labels, two numbers of up to 20 and 16 hex
    // digits make 79, plus the terminator.
    char text[96];
    std::snprintf(text, sizeof text, "updates=%lu score=%lld digest=%016llx", static_cast<unsigned long>(s.updates),
                  static_cast<long long>(s.score), static_cast<unsigned long long>(s.digest));
    return text;
}

// Id 12 with score 3400 gives "12-3400" followed by REPLAY_EXTENSION.
std::string replayName(std::int64_t id, std::int64_t score)
{
    return std::to_string(id) + "-" + std::to_string(score) + REPLAY_EXTENSION;
}
