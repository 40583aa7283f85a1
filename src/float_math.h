#pragma once

// The game's own single-precision sine, cosine, arc tangent and hypotenuse.
// Each returns the correctly rounded float (round to nearest, ties to even) of
// the exact value, computed with nothing but IEEE basic arithmetic and integer
// operations, so every build - glibc, musl, mingw-w64, any compiler - gets the
// same bits and a game plays the same everywhere. The platforms' maths
// libraries differ by one unit in the last place here and there.
//
// Square roots need nothing of this: std::sqrt of a float is IEEE's correctly
// rounded operation on every target.

#include <cstdint>
#include <cstring>

// A float's bits and back, as the replay files and the digests take them.
inline std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline float floatOf(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

float floatSin(float x);
float floatCos(float x);
// Both at once, for the price of about one: the same bits as the two above.
void floatSinCos(float x, float& sine, float& cosine);
// The angle of (x, y) in [-pi, pi], C's atan2f conventions for zeros and infinities.
float floatAtan2(float y, float x);
// sqrt(x^2 + y^2) without intermediate overflow.
float floatHypot(float x, float y);
