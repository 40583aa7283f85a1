// Random helpers shared by the modules that need randomness.
#include "util.h"

#include <glog/logging.h>

std::uint32_t Xorshift128::next()
{
    // After seed() this is skipped, so the clock cannot disturb a repeatable sequence.
    if (!m_seeded) {
        m_w = timeNow();
        m_seeded = true;
    }
    const std::uint32_t t = m_x ^ (m_x << 11);
    // The words move down one place; m_z has to take the old m_w before m_w is overwritten.
    m_x = m_y;
    m_y = m_z;
    m_z = m_w;
    m_w = m_w ^ (m_w >> 19) ^ t ^ (t >> 8);
    return m_w;
}

float Xorshift128::range(float center, float width)
{
    const float lo = center - width * 0.5f;
    const float hi = center + width * 0.5f;
    const double u = fraction();
    return static_cast<float>(lo + u * (hi - lo));
}

void Xorshift128::seed(std::uint32_t w)
{
    *this = Xorshift128();
    m_w = w;
    m_seeded = true;
}

std::uint32_t randomIntRange(Xorshift128& random, std::uint32_t minimum, std::uint32_t maximum)
{
    CHECK(minimum <= maximum);
    if (minimum == maximum) {
        return minimum;
    }
    // Both ends can come up: for 3 to 5 the remainder is 0, 1 or 2.
    return minimum + random.next() % (maximum - minimum + 1);
}
