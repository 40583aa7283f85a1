// Sparks, trails and bursts: coloured dots with their own motion, pooled for reuse.
#include "particle.h"

#include <cmath>

#include "float_math.h"
#include "frame_step.h"
#include "renderer.h"

// Particles circulate by pointer between the active list and the pool. emit takes one from the
// pool, or allocates when it is empty, and fills it in; update moves it, counts its life down and
// hands it back at zero; draw plots those still active. The group owns both lists, and the
// destructor frees them.
ParticleGroup* g_pParticleGroup = nullptr;

namespace {

constexpr float FLOOR_BOUNCE = -0.8f;

}  // namespace

Xorshift128& particleRandom()
{
    static Xorshift128 random;
    return random;
}

ParticleGroup::~ParticleGroup()
{
    for (Particle* p : m_particles) {
        delete p;
    }
    // Slots before m_poolHead were already handed out, so their particles are owned elsewhere;
    // starting from 0 would delete them twice.
    for (std::size_t i = m_poolHead; i < m_pool.size(); ++i) {
        delete m_pool[i];
    }
}

Particle* ParticleGroup::takeFromPool()
{
    if (m_poolHead == m_pool.size()) {
        return new Particle();
    }
    Particle* p = m_pool[m_poolHead++];
    if (m_poolHead == m_pool.size()) {
        // Empty again: start over at the front, keeping the storage.
        m_pool.clear();
        m_poolHead = 0;
    }
    return p;
}

void ParticleGroup::emit(std::uint32_t count, const Vec3& position, float headingCenter, float headingWidth,
                         float pitchCenter, float pitchWidth, float speedCenter, float speedWidth,
                         std::uint32_t lifeCenter, std::uint32_t lifeWidth, const Vec3& accCenter,
                         const Vec3& accWidth, std::uint32_t color)
{
    Xorshift128& random = particleRandom();
    // Center 30 and width 10 give the bounds 25 and 35; an odd width loses its half, so 5 gives 28
    // and 32. The arithmetic is unsigned, so half the width must not exceed the center.
    const std::uint32_t minimum = lifeCenter - lifeWidth / 2;
    const std::uint32_t maximum = lifeCenter + lifeWidth / 2;
    for (std::uint32_t i = 0; i < count; ++i) {
        Vec3 acc;
        acc.z = random.range(accCenter.z, accWidth.z);
        acc.y = random.range(accCenter.y, accWidth.y);
        acc.x = random.range(accCenter.x, accWidth.x);
        const float s = random.range(speedCenter, speedWidth);
        const float h = random.range(headingCenter, headingWidth);
        const float p = random.range(pitchCenter, pitchWidth);
        float sinP, cosP, sinH, cosH;
        floatSinCos(p, sinP, cosP);
        floatSinCos(h, sinH, cosH);
        // Pitch lifts the direction off the floor plane and heading turns it within x and z: both
        // at 0 give (s, 0, 0).
        const Vec3 vel{s * cosP * cosH, s * sinP, s * cosP * sinH};
        const std::uint32_t life = randomIntRange(random, minimum, maximum);

        Particle* particle = takeFromPool();
        // A reused particle still holds its old values, so every field is written.
        particle->pos = position;
        particle->vel = vel;
        particle->acc = acc;
        particle->color = color;
        particle->life = static_cast<std::int32_t>(life);
        particle->size = 2;
        m_particles.push_back(particle);
    }
}

void ParticleGroup::update(std::uint32_t frames)
{
    const float dt = static_cast<float>(frames) * FRAME_STEP;
    const std::int32_t age = static_cast<std::int32_t>(frames);
    for (Particle* p : m_particles) {
        // Position advances with the velocity from before this step's acceleration.
        p->pos.x += p->vel.x * dt;
        p->pos.y += p->vel.y * dt;
        p->pos.z += p->vel.z * dt;
        p->vel.x += p->acc.x * dt;
        p->vel.y += p->acc.y * dt;
        p->vel.z += p->acc.z * dt;
        // A fall at -5 rebounds at 4, losing a fifth of its speed.
        if (p->pos.y < 0.0f) {
            p->pos.y = 0.0f;
            p->vel.y = p->vel.y * FLOOR_BOUNCE;
        }
        if (p->life != 0) {
            // Stops at exactly 0, the value the pass below tests for: life 3 after 5 frames gives
            // 0, not -2.
            p->life = p->life - age > 0 ? p->life - age : 0;
        }
    }
    // Spent ones go to the back of the pool; the rest keep their order.
    std::size_t kept = 0;
    for (Particle* p : m_particles) {
        if (p->life == 0) {
            // With 8 slots full and 3 taken, the other 5 move to the front and the push needs no
            // new storage.
            if (m_poolHead > 0 && m_pool.size() == m_pool.capacity()) {
                // Reuse the taken front rather than grow.
                m_pool.erase(m_pool.begin(), m_pool.begin() + static_cast<std::ptrdiff_t>(m_poolHead));
                m_poolHead = 0;
            }
            m_pool.push_back(p);
        } else {
            // kept never passes the read position, so compacting in place overwrites only entries
            // already visited.
            m_particles[kept++] = p;
        }
    }
    m_particles.resize(kept);
}

void ParticleGroup::draw()
{
    g_pRenderer->setWorld(Matrix4(1));
    g_pRenderer->combine();
    for (const Particle* p : m_particles) {
        drawPoint(g_pRenderer->m_dib, g_pRenderer->m_combined, g_pRenderer->m_viewport, p->pos, p->color,
                  g_pRenderer->m_shake, static_cast<std::uint32_t>(p->size));
    }
}
