#include "float_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Every function first evaluates in double, well within 2^-49 of the exact
// value. That settles the float unless the double lies near a halfway point
// between two floats (about one call in 2^18); those few are evaluated again
// in double-double arithmetic, within about 2^-100, and rounded from there.
// Only + - * / and square roots of IEEE doubles are used, so nothing here may
// be contracted into fused multiply-adds or kept in wider registers: the build
// pins -ffp-contract=off and SSE arithmetic on every target.

namespace {

// The float overload (float_math.h) beside the double one, not hidden by it.
using ::bitsOf;

std::uint64_t bitsOf(double d)
{
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

double doubleOf(std::uint64_t u)
{
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// One NaN for every build: the hardware's default NaNs differ in sign.
float notANumber()
{
    return floatOf(0x7fc00000u);
}

bool isNan(float f)
{
    return (bitsOf(f) & 0x7fffffffu) > 0x7f800000u;
}

bool isInf(float f)
{
    return (bitsOf(f) & 0x7fffffffu) == 0x7f800000u;
}

float magnitude(float f)
{
    return floatOf(bitsOf(f) & 0x7fffffffu);
}

float withSignOf(float f, bool negative)
{
    return floatOf((bitsOf(f) & 0x7fffffffu) | (negative ? 0x80000000u : 0u));
}

// 2^k for -1022 <= k <= 1023.
double powerOfTwo(int k)
{
    return doubleOf(static_cast<std::uint64_t>(k + 1023) << 52);
}

// Exact for v < 2^53, whatever the target's integer conversions do.
double toDouble(std::uint64_t v)
{
    return static_cast<double>(static_cast<std::uint32_t>(v >> 32)) * 4294967296.0 +
           static_cast<double>(static_cast<std::uint32_t>(v));
}

// --- Double-double arithmetic: hi + lo, |lo| at most half an ulp of hi. ---

struct DoubleDouble {
    double hi;
    double lo;
};

DoubleDouble fastTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

DoubleDouble twoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

void split(double a, double& hi, double& lo)
{
    const double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}

DoubleDouble twoProduct(double a, double b)
{
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleDouble operator+(DoubleDouble a, DoubleDouble b)
{
    DoubleDouble s = twoSum(a.hi, b.hi);
    const DoubleDouble t = twoSum(a.lo, b.lo);
    s = fastTwoSum(s.hi, s.lo + t.hi);
    return fastTwoSum(s.hi, s.lo + t.lo);
}

DoubleDouble operator-(DoubleDouble a)
{
    return {-a.hi, -a.lo};
}

DoubleDouble operator-(DoubleDouble a, DoubleDouble b)
{
    return a + -b;
}

DoubleDouble operator*(DoubleDouble a, DoubleDouble b)
{
    const DoubleDouble p = twoProduct(a.hi, b.hi);
    return fastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

DoubleDouble operator/(DoubleDouble a, DoubleDouble b)
{
    const double q1 = a.hi / b.hi;
    DoubleDouble r = a - b * DoubleDouble{q1, 0.0};
    const double q2 = r.hi / b.hi;
    r = r - b * DoubleDouble{q2, 0.0};
    const double q3 = r.hi / b.hi;
    return fastTwoSum(q1, q2) + DoubleDouble{q3, 0.0};
}

DoubleDouble squareRoot(DoubleDouble a)
{
    if (a.hi == 0.0) return {0.0, 0.0};
    const double x = std::sqrt(a.hi);
    const DoubleDouble r = a - twoProduct(x, x);
    return fastTwoSum(x, r.hi / (2.0 * x));
}

const DoubleDouble kPi{0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};
const DoubleDouble kHalfPi{0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// --- Rounding to float. ---

// The next float from f towards t (t != f).
float stepTowards(float f, double t)
{
    const std::uint32_t u = bitsOf(f);
    if ((u & 0x7fffffffu) == 0) return floatOf((t > 0.0 ? 0u : 0x80000000u) | 1u);
    const bool away = (t > f) == (f > 0.0f);
    return floatOf(away ? u + 1 : u - 1);
}

// The float nearest hi + lo, where |lo| is far below a float's ulp: only a hi
// exactly halfway between two floats needs lo, and then only its sign.
float roundToFloat(double hi, double lo)
{
    const float f = static_cast<float>(hi);
    if (static_cast<double>(f) == hi || lo == 0.0) return f;
    const float g = stepTowards(f, hi);
    const double halfway = (static_cast<double>(f) + static_cast<double>(g)) * 0.5;
    if (hi != halfway) return f;
    return (lo > 0.0) == (g > f) ? g : f;
}

// Whether a double within a few ulps of a normal float's exact value may lie
// on the other side of a halfway point: its 29 bits below float precision are
// close to 1000...0. 2^10 double ulps is about 2^-43 of the value.
bool nearHalfway(double y)
{
    const std::int32_t low = static_cast<std::int32_t>(bitsOf(y) & 0x1fffffffu) - 0x10000000;
    return low > -1024 && low < 1024;
}

// --- Sine and cosine. ---

// 2/pi in binary, 32 bits a word, most significant first.
const std::uint32_t kTwoOverPi[] = {0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
                                    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA};
constexpr int kProductLimbs = 7;

// Bits lo .. lo + 63 of the little-endian limbs p, zeros outside them.
std::uint64_t bitsAt(const std::uint32_t* p, int lo)
{
    const int limb = lo >= 0 ? lo / 32 : -((31 - lo) / 32);
    const int shift = lo - 32 * limb;
    auto at = [p](int i) -> std::uint64_t { return i >= 0 && i < kProductLimbs ? p[i] : 0u; };
    const std::uint64_t low = (at(limb + 1) << 32 | at(limb)) >> shift;
    const std::uint64_t high = shift == 0 ? 0 : at(limb + 2) << (64 - shift);
    return low | high;
}

// x = (4n + quadrant) pi/2 + r with |r| <= pi/4, for finite x >= pi/4, exactly
// enough for any float: the product with 2/pi is carried in integers (the
// nearest a float comes to a multiple of pi/2 still leaves r over 100 bits).
int reduce(float x, DoubleDouble& r)
{
    const std::uint32_t u = bitsOf(x);
    const int e = static_cast<int>((u >> 23) & 0xff) - 150;
    const std::uint64_t m = (u & 0x7fffffu) | 0x800000u;  // x = m 2^e
    // Words of 2/pi whose products with x are whole multiples of 4 cannot
    // change the quadrant: skip them, keep six.
    const int first = e > 2 ? (e - 2) / 32 : 0;
    std::uint32_t p[kProductLimbs];
    std::uint64_t carry = 0;
    for (int i = 5; i >= 0; --i) {
        const std::uint64_t t = m * kTwoOverPi[first + i] + carry;
        p[5 - i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    p[6] = static_cast<std::uint32_t>(carry);
    // x 2/pi = p 2^-point (modulo 4).
    const int point = 32 * (first + 6) - e;
    int quadrant = static_cast<int>(bitsAt(p, point) & 3);
    // Keep the fraction; past one half, take the distance to the next quadrant.
    for (int i = 0; i < kProductLimbs; ++i) {
        const int below = point - 32 * i;
        if (below <= 0) p[i] = 0;
        else if (below < 32) p[i] &= (1u << below) - 1;
    }
    const bool negative = (bitsAt(p, point - 1) & 1) != 0;
    if (negative) {
        quadrant = (quadrant + 1) & 3;
        std::uint64_t borrow = 1;  // two's complement: ~p + 1
        for (int i = 0; i < kProductLimbs; ++i) {
            const std::uint64_t t = static_cast<std::uint64_t>(static_cast<std::uint32_t>(~p[i])) + borrow;
            p[i] = static_cast<std::uint32_t>(t);
            borrow = t >> 32;
        }
        for (int i = 0; i < kProductLimbs; ++i) {
            const int below = point - 32 * i;
            if (below <= 0) p[i] = 0;
            else if (below < 32) p[i] &= (1u << below) - 1;
        }
    }
    int top = -1;
    for (int i = kProductLimbs - 1; i >= 0 && top < 0; --i) {
        if (p[i] != 0) top = 32 * i + 31 - __builtin_clz(p[i]);
    }
    if (top < 0) {
        r = {0.0, 0.0};
        return quadrant;
    }
    constexpr std::uint64_t kMask53 = (std::uint64_t{1} << 53) - 1;
    const DoubleDouble f = fastTwoSum(toDouble(bitsAt(p, top - 52) & kMask53) * powerOfTwo(top - 52 - point),
                                      toDouble(bitsAt(p, top - 105) & kMask53) * powerOfTwo(top - 105 - point));
    r = f * kHalfPi;
    if (negative) r = -r;
    return quadrant;
}

// Taylor series to r^15 and r^16: for |r| <= pi/4 the rest is below 2^-53 of
// the result. Evaluated in pairs (Estrin) rather than one chain: shorter latency.
double sinPolynomial(double r)
{
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double p01 = -1.0 / 6.0 + r2 * (1.0 / 120.0);
    const double p23 = -1.0 / 5040.0 + r2 * (1.0 / 362880.0);
    const double p45 = -1.0 / 39916800.0 + r2 * (1.0 / 6227020800.0);
    const double p6 = -1.0 / 1307674368000.0;
    const double p = p01 + r4 * (p23 + r4 * (p45 + r4 * p6));
    return r + r * (r2 * p);
}

double cosPolynomial(double r)
{
    const double r2 = r * r;
    const double r4 = r2 * r2;
    const double p01 = 1.0 / 24.0 + r2 * (-1.0 / 720.0);
    const double p23 = 1.0 / 40320.0 + r2 * (-1.0 / 3628800.0);
    const double p45 = 1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0);
    const double p6 = 1.0 / 20922789888000.0;
    const double p = p01 + r4 * (p23 + r4 * (p45 + r4 * p6));
    return 1.0 + r2 * (-0.5 + r2 * p);
}

// sin r (odd) or cos r in double-double: the series until its terms drop below 2^-110.
DoubleDouble taylor(DoubleDouble r, bool odd)
{
    const DoubleDouble r2 = r * r;
    DoubleDouble term = odd ? r : DoubleDouble{1.0, 0.0};
    DoubleDouble sum = term;
    for (int k = odd ? 1 : 0; k < 28; k += 2) {
        term = -(term * r2) / DoubleDouble{static_cast<double>((k + 1) * (k + 2)), 0.0};
        sum = sum + term;
    }
    return sum;
}

// pi/2 in three parts, the first two of 40 bits: k times either is exact for k < 2^13.
constexpr double kHalfPi1 = 0x1.921fb54442p+0;
constexpr double kHalfPi2 = 0x1.a308d31318p-41;
constexpr double kHalfPi3 = 0x1.8a2e03707344ap-81;

// sin(r + q pi/2) from s = sin r and c = cos r: q = 0 s, 1 c, 2 -s, 3 -c. A
// choice by bits: the quadrants of the game's angles come in no order a branch
// predictor could follow.
double inQuadrant(double s, double c, int quadrant)
{
    const std::uint64_t useCos = 0 - static_cast<std::uint64_t>(quadrant & 1);
    const std::uint64_t y = (bitsOf(c) & useCos) | (bitsOf(s) & ~useCos);
    return doubleOf(y ^ static_cast<std::uint64_t>(quadrant & 2) << 62);
}

// sin(x) and cos(x) of a finite x with |x| >= 2^-12: both series are evaluated
// anyway, so asking for both costs hardly more than asking for one.
void sinAndCos(float x, float& sine, float& cosine)
{
    const float ax = magnitude(x);
    const bool reduced = ax >= 0.78539818f;
    DoubleDouble r{ax, 0.0};
    int quadrant = 0;
    bool exact = !reduced;
    if (reduced && ax < 8192.0f) {
        // The game's angles: r = x - k pi/2 within 2^-52 of itself. x - k pi/2_1 is exact.
        const double k = static_cast<double>(static_cast<int>(ax * 0x1.45f306dc9c883p-1 + 0.5));
        r.hi = ((ax - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
        quadrant = static_cast<int>(k) & 3;
    } else if (reduced) {
        quadrant = reduce(ax, r);
        exact = true;
    }
    const double s = sinPolynomial(r.hi);
    const double c = cosPolynomial(r.hi);
    const double fastSin = inQuadrant(s, c, quadrant);
    const double fastCos = inQuadrant(s, c, quadrant + 1);
    const bool slowSin = nearHalfway(fastSin);
    const bool slowCos = nearHalfway(fastCos);
    sine = static_cast<float>(fastSin);
    cosine = static_cast<float>(fastCos);
    if (slowSin || slowCos) {
        if (!exact) quadrant = reduce(ax, r);
        // sin(r + q pi/2) is sin r or cos r by the parity of q, negative in quadrants 2 and 3.
        auto slow = [&r](int q) {
            const DoubleDouble y = taylor(r, (q & 1) == 0);
            const float f = roundToFloat(y.hi, y.lo);
            return (q & 2) != 0 ? -f : f;
        };
        if (slowSin) sine = slow(quadrant);
        if (slowCos) cosine = slow(quadrant + 1);
    }
    // sin(-x) = -sin x, cos(-x) = cos x.
    sine = floatOf(bitsOf(sine) ^ (bitsOf(x) & 0x80000000u));
}

// --- Arc tangent. ---

// atan z for 0 <= z <= 1: two halvings, atan z = 2 atan(z / (1 + sqrt(1 + z^2))),
// bring z below tan(pi/16), where the series to z^25 is enough.
double atanPolynomial(double z)
{
    z = z / (1.0 + std::sqrt(1.0 + z * z));
    z = z / (1.0 + std::sqrt(1.0 + z * z));
    const double z2 = z * z;
    const double p =
        -1.0 / 3.0 +
        z2 * (1.0 / 5.0 +
              z2 * (-1.0 / 7.0 +
                    z2 * (1.0 / 9.0 +
                          z2 * (-1.0 / 11.0 +
                                z2 * (1.0 / 13.0 +
                                      z2 * (-1.0 / 15.0 +
                                            z2 * (1.0 / 17.0 +
                                                  z2 * (-1.0 / 19.0 +
                                                        z2 * (1.0 / 21.0 +
                                                              z2 * (-1.0 / 23.0 + z2 * (1.0 / 25.0)))))))))));
    return 4.0 * (z + z * (z2 * p));
}

// The same in double-double with three halvings and the series to z^33.
DoubleDouble atanSeries(DoubleDouble z)
{
    const DoubleDouble one{1.0, 0.0};
    for (int i = 0; i < 3; ++i) {
        z = z / (one + squareRoot(one + z * z));
    }
    const DoubleDouble z2 = z * z;
    DoubleDouble power = z;
    DoubleDouble sum = z;
    for (int k = 1; k <= 16; ++k) {
        power = -(power * z2);
        sum = sum + power / DoubleDouble{static_cast<double>(2 * k + 1), 0.0};
    }
    return sum * DoubleDouble{8.0, 0.0};
}

}  // namespace

void floatSinCos(float x, float& sine, float& cosine)
{
    if (isNan(x) || isInf(x)) {
        sine = cosine = notANumber();
    } else if (magnitude(x) < 0x1p-12f) {
        // x^3/6 is under a quarter ulp of x, and 1 - x^2/2 stays above the
        // halfway point under 1: sin x rounds to x, cos x to 1.
        sine = x;
        cosine = 1.0f;
    } else {
        sinAndCos(x, sine, cosine);
    }
}

float floatSin(float x)
{
    float sine, cosine;
    floatSinCos(x, sine, cosine);
    return sine;
}

float floatCos(float x)
{
    float sine, cosine;
    floatSinCos(x, sine, cosine);
    return cosine;
}

float floatAtan2(float y, float x)
{
    if (isNan(x) || isNan(y)) return notANumber();
    const bool below = std::signbit(y);
    const bool left = std::signbit(x);
    const float ax = magnitude(x);
    const float ay = magnitude(y);
    // Correctly rounded pi, pi/2, pi/4 and 3pi/4.
    const float pi = 0x1.921fb6p+1f;
    const float halfPi = 0x1.921fb6p+0f;
    if (ay == 0.0f) return withSignOf(left ? pi : 0.0f, below);
    if (isInf(ax) && isInf(ay)) return withSignOf(left ? 0x1.2d97c8p+1f : 0x1.921fb6p-1f, below);
    if (isInf(ax)) return withSignOf(left ? pi : 0.0f, below);
    if (isInf(ay) || ax == 0.0f) return withSignOf(halfPi, below);

    // atan2 = atan z, pi/2 - atan z (steep), then pi - that (left), z = min / max <= 1.
    const bool steep = ay > ax;
    const double num = steep ? ax : ay;
    const double den = steep ? ay : ax;
    const double q = num / den;
    const DoubleDouble product = twoProduct(q, den);
    const double remainder = (num - product.hi) - product.lo;  // num - q den, exactly
    if (!steep && !left && q < 0x1p-60) {
        // atan z = z (1 - z^2/3 ...): only z's side of a halfway point matters,
        // and an exact halfway z is left by the slightly smaller atan z.
        const float f = roundToFloat(q, remainder != 0.0 ? remainder : -1.0);
        return withSignOf(f, below);
    }
    double a = atanPolynomial(q);
    if (steep) a = (kHalfPi.hi - a) + kHalfPi.lo;
    if (left) a = (kPi.hi - a) + kPi.lo;
    if (!nearHalfway(a)) return withSignOf(static_cast<float>(a), below);

    DoubleDouble s = atanSeries(fastTwoSum(q, remainder / den));
    if (steep) s = kHalfPi - s;
    if (left) s = kPi - s;
    return withSignOf(roundToFloat(s.hi, s.lo), below);
}

float floatHypot(float x, float y)
{
    if (isInf(x) || isInf(y)) return floatOf(0x7f800000u);
    if (isNan(x) || isNan(y)) return notANumber();
    const double ax = magnitude(x);
    const double ay = magnitude(y);
    // The squares are exact in double; their sum exact as two doubles.
    const DoubleDouble s = twoSum(ax * ax, ay * ay);
    // The root of s.hi rounded is at most one float away from that of s; the
    // squares of the halfway points on either side, exact too, decide.
    auto compare = [&s](double m) {
        const double d = s.hi - m * m;
        return d > -s.lo ? 1 : d < -s.lo ? -1 : 0;
    };
    auto odd = [](float f) { return (bitsOf(f) & 1u) != 0; };
    float f = static_cast<float>(std::sqrt(s.hi));
    const float largest = 0x1.fffffep+127f;
    if (isInf(f)) f = largest;
    const double upper = f == largest ? static_cast<double>(largest) + 0x1p103
                                      : (static_cast<double>(f) + stepTowards(f, 1e300)) * 0.5;
    const int above = compare(upper);
    if (above > 0 || (above == 0 && odd(f))) return f == largest ? floatOf(0x7f800000u) : stepTowards(f, 1e300);
    if (f > 0.0f) {
        const float next = stepTowards(f, 0.0);
        const int below = compare((static_cast<double>(f) + next) * 0.5);
        if (below < 0 || (below == 0 && odd(f))) return next;
    }
    return f;
}
