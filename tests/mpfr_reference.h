#pragma once

// Each of the game's float functions, and its correctly rounded float from
// MPFR (host-only, for the tests and the sweep).

#include <mpfr.h>

#include "float_math.h"

enum class Function { Sin, Cos, Atan2, Hypot };

// MPFR at 24 bits over binary32's exponent range, subnormals included.
inline float correctlyRounded(Function function, float a, float b = 0.0f)
{
    const mpfr_exp_t emin = mpfr_get_emin();
    const mpfr_exp_t emax = mpfr_get_emax();
    mpfr_set_emin(-148);
    mpfr_set_emax(128);
    mpfr_t x, y, r;
    mpfr_inits2(24, x, y, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_flt(x, a, MPFR_RNDN);
    mpfr_set_flt(y, b, MPFR_RNDN);
    int inexact = 0;
    switch (function) {
    case Function::Sin: inexact = mpfr_sin(r, x, MPFR_RNDN); break;
    case Function::Cos: inexact = mpfr_cos(r, x, MPFR_RNDN); break;
    case Function::Atan2: inexact = mpfr_atan2(r, x, y, MPFR_RNDN); break;
    case Function::Hypot: inexact = mpfr_hypot(r, x, y, MPFR_RNDN); break;
    }
    mpfr_subnormalize(r, inexact, MPFR_RNDN);
    const float result = mpfr_get_flt(r, MPFR_RNDN);
    mpfr_clears(x, y, r, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return result;
}

// The game's own function.
inline float evaluate(Function function, float a, float b = 0.0f)
{
    switch (function) {
    case Function::Sin: return floatSin(a);
    case Function::Cos: return floatCos(a);
    case Function::Atan2: return floatAtan2(a, b);
    case Function::Hypot: return floatHypot(a, b);
    }
    return 0.0f;
}
