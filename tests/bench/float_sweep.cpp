// How often the C library's and the game's float functions miss the correctly
// rounded result, against MPFR (which rounds to 24 bits exactly). Run by hand:
//   float_sweep [count]        count game-like inputs per function (default 1000000)
//   float_sweep --bits [count] the same over random bit patterns: every size and the special values
//   float_sweep --all sin|cos  every positive float, the game's function only

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "float_math.h"
#include "mpfr_reference.h"

namespace {

const char* const kNames[] = {"sin", "cos", "atan2", "hypot"};

float library(Function function, float a, float b)
{
    switch (function) {
    case Function::Sin: return std::sin(a);
    case Function::Cos: return std::cos(a);
    case Function::Atan2: return std::atan2(a, b);
    case Function::Hypot: return std::hypot(a, b);
    }
    return 0.0f;
}

bool same(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

std::uint64_t g_state = 0x9e3779b97f4a7c15u;

// Uniform in [lo, hi), from a fixed sequence.
float uniform(float lo, float hi)
{
    g_state = g_state * 6364136223846793005u + 1442695040888963407u;
    const float u = static_cast<float>(g_state >> 40) * 0x1p-24f;
    return lo + (hi - lo) * u;
}

// Inputs like the game's: headings and angle sums within a few turns, and the
// differences of arena positions (the floor spans -300 .. 300).
bool g_anyBits = false;

float anyFloat()
{
    g_state = g_state * 6364136223846793005u + 1442695040888963407u;
    const std::uint32_t u = static_cast<std::uint32_t>(g_state >> 32);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

void gameLike(Function function, float& a, float& b)
{
    if (g_anyBits) {
        a = anyFloat();
        b = anyFloat();
        return;
    }
    if (function == Function::Sin || function == Function::Cos) {
        a = uniform(-12.6f, 12.6f);
        b = 0.0f;
    } else {
        a = uniform(-600.0f, 600.0f);
        b = uniform(-600.0f, 600.0f);
    }
}

int sample(long count)
{
    std::printf("%-6s %10s %14s %14s\n", "", "inputs", "libm misses", "game misses");
    int failures = 0;
    for (Function function : {Function::Sin, Function::Cos, Function::Atan2, Function::Hypot}) {
        long libraryMisses = 0;
        long gameMisses = 0;
        for (long i = 0; i < count; ++i) {
            float a, b;
            gameLike(function, a, b);
            const float want = correctlyRounded(function, a, b);
            if (!same(library(function, a, b), want)) ++libraryMisses;
            if (!same(evaluate(function, a, b), want)) {
                if (gameMisses < 5) std::printf("  %s(%a, %a): %a, not %a\n", kNames[static_cast<int>(function)], a, b,
                                                evaluate(function, a, b), want);
                ++gameMisses;
            }
        }
        std::printf("%-6s %10ld %14ld %14ld\n", kNames[static_cast<int>(function)], count, libraryMisses, gameMisses);
        failures += gameMisses != 0;
    }
    return failures;
}

// Every positive float; the long double result settles all but the cases
// near a halfway point, which MPFR decides.
int exhaustive(Function function)
{
    long misses = 0;
    long referred = 0;
    for (std::uint32_t u = 0; u < 0x7f800000u; ++u) {
        float x;
        std::memcpy(&x, &u, sizeof x);
        const float got = evaluate(function, x, 0.0f);
        const long double wide = function == Function::Sin ? sinl(x) : cosl(x);
        const float rounded = static_cast<float>(wide);
        const long double gap = fabsl(wide - static_cast<long double>(rounded));
        const long double ulp = fabsl(static_cast<long double>(std::nextafter(rounded, 2.0f)) - rounded);
        float want = rounded;
        if (std::fabs(static_cast<double>(gap / ulp) - 0.5) < 1e-6 || !same(got, rounded)) {
            want = correctlyRounded(function, x, 0.0f);
            ++referred;
        }
        if (!same(got, want)) {
            if (misses < 20) std::printf("  %s(%a): %a, not %a\n", kNames[static_cast<int>(function)], x, got, want);
            ++misses;
        }
        if ((u & 0x0fffffffu) == 0x0fffffffu) {
            std::printf("  ... %a: %ld misses, %ld referred to MPFR\n", x, misses, referred);
            std::fflush(stdout);
        }
    }
    std::printf("%s: every positive float, %ld misses, %ld referred to MPFR\n", kNames[static_cast<int>(function)],
                misses, referred);
    return misses != 0;
}

}  // namespace

int main(int argc, char** argv)
{
    mpfr_set_emin(-148);
    mpfr_set_emax(128);
    if (argc == 3 && std::strcmp(argv[1], "--all") == 0) {
        if (std::strcmp(argv[2], "sin") == 0) return exhaustive(Function::Sin);
        if (std::strcmp(argv[2], "cos") == 0) return exhaustive(Function::Cos);
        std::fprintf(stderr, "float_sweep --all sin|cos\n");
        return 2;
    }
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--bits") == 0) {
        g_anyBits = true;
        first = 2;
    }
    const long count = argc > first ? std::strtol(argv[first], nullptr, 10) : 1000000;
    return sample(count);
}
