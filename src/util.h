#pragma once

#include <cstdint>
#include <string>

// What the game asks of the platform besides its window and its sound: a
// millisecond clock, sleeping, and the folder its data is kept in. Each
// platform implements these in platform/<name>/util.cpp; the native tests link
// a fake.

// Wrapping 32-bit millisecond clock.
std::uint32_t timeNow();
// Sleeps about ms milliseconds, accurate to about one.
void sleepFor(std::uint32_t ms);

// The user's application-data folder followed by suffix ('/' between folders,
// which the platform writes as its own separator), as UTF-8 whatever
// characters the folder holds; false when there is no such folder.
bool appDataPath(const char* suffix, std::string& path);

constexpr char DATABASE_SUFFIX[] = "/quillmoth/tumblox/data.db";
constexpr char LOG_DIRECTORY_SUFFIX[] = "/quillmoth/tumblox/logs/";

// Marsaglia's xorshift128. Every module that needs randomness keeps a private
// instance; w comes from the millisecond clock at that instance's first draw.
class Xorshift128 {
public:
    std::uint32_t next();
    // next() / 4294967295.0: 0 .. 1, both ends included.
    double fraction() { return next() / 4294967295.0; }
    // centre -/+ width / 2, each end rounded to float, then lo + u (hi - lo).
    float range(float center, float width);
    // Starts over from the fixed x, y, z and the given w (tests and replays).
    void seed(std::uint32_t w);

    std::uint32_t m_x = 123456789u;
    std::uint32_t m_y = 362436069u;
    std::uint32_t m_z = 521288629u;
    std::uint32_t m_w = 0;
    bool m_seeded = false;
};

// minimum + r mod (maximum - minimum + 1), without a draw when the two are
// equal. minimum > maximum is fatal.
std::uint32_t randomIntRange(Xorshift128& random, std::uint32_t minimum, std::uint32_t maximum);

// The C runtime's rand() and srand(): 0 .. 32767, one sequence per thread. The
// line jitter and the game screen draw from it. A draw steps the state to
// state * CRT_MULTIPLIER + CRT_INCREMENT and gives its bits 16 .. 30.
constexpr unsigned CRT_MULTIPLIER = 214013u;
constexpr unsigned CRT_INCREMENT = 2531011u;
// Inline with its state: the jitter draws twice a drawn vertex.
inline thread_local unsigned g_crtState = 1;
inline int crtRand()
{
    g_crtState = g_crtState * CRT_MULTIPLIER + CRT_INCREMENT;
    return static_cast<int>((g_crtState >> 16) & 0x7fffu);
}
void crtSeed(unsigned seed);
// The calling thread's generator state, which crtSeed restores (replays).
inline unsigned crtState()
{
    return g_crtState;
}
