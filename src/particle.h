#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math.h"
#include "util.h"

struct Particle {
    Vec3 pos;
    Vec3 vel;
    Vec3 acc;
    std::uint32_t color;
    std::int32_t life;  // frames left
    std::int32_t size;  // dot edge in pixels
};

// Every spark, trail and burst. Spent particles are pooled and reused, so once
// the largest burst has been made, emitting allocates nothing.
class ParticleGroup {
public:
    ParticleGroup() = default;
    virtual ~ParticleGroup();
    ParticleGroup(const ParticleGroup&) = delete;
    ParticleGroup& operator=(const ParticleGroup&) = delete;

    // Adds count particles around the given centres and widths (ranges are
    // centre -/+ width / 2). Random draws per particle: acceleration z, y, x;
    // speed; heading; pitch; life (only when its range is not a single value).
    void emit(std::uint32_t count, const Vec3& position, float headingCenter, float headingWidth, float pitchCenter,
              float pitchWidth, float speedCenter, float speedWidth, std::uint32_t lifeCenter,
              std::uint32_t lifeWidth, const Vec3& accCenter, const Vec3& accWidth, std::uint32_t color);
    // Advances every particle by `frames` frames and pools the spent ones.
    void update(std::uint32_t frames);
    void draw();

    std::size_t activeCount() const { return m_particles.size(); }
    std::size_t pooledCount() const { return m_pool.size() - m_poolHead; }

    std::vector<Particle*> m_particles;  // active, in emission order
    // Spent particles: taken from the front (m_poolHead), filled at the back.
    std::vector<Particle*> m_pool;
    std::size_t m_poolHead = 0;

private:
    Particle* takeFromPool();
};

extern ParticleGroup* g_pParticleGroup;

// The particle module's own random source.
Xorshift128& particleRandom();
