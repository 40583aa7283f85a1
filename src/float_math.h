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

float floatSin(float x);
float floatCos(float x);
// The angle of (x, y) in [-pi, pi], C's atan2f conventions for zeros and infinities.
float floatAtan2(float y, float x);
// sqrt(x^2 + y^2) without intermediate overflow.
float floatHypot(float x, float y);
