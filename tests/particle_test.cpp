#include "particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "float_math.h"
#include "frame_step.h"

namespace {

const Vec3 NO_ACC{0.0f, 0.0f, 0.0f};

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override { particleRandom().seed(12345); }
    // One particle with every width zero: no randomness in its values.
    void emitFixed(const Vec3& pos, float heading, float pitch, float speed, std::uint32_t life,
                   const Vec3& acc = NO_ACC)
    {
        m_group.emit(1, pos, heading, 0.0f, pitch, 0.0f, speed, 0.0f, life, 0, acc, NO_ACC, 0xff00ff00u);
    }
    ParticleGroup m_group;
};

TEST_F(ParticleTest, DrawsTheRandomValuesInTheirOrder)
{
    m_group.emit(1, Vec3{1, 2, 3}, 0.5f, 1.0f, 0.2f, 0.4f, 300.0f, 70.0f, 50, 10, Vec3{0, -100, 0},
                 Vec3{5, 2, 5}, 0xfff89880u);
    // From w = 12345 the generator draws 3656017481, 504903148, 2421778953,
    // 2446918083, 462153119, 3303212119 and 2679191520: each value below is
    // lo + u (hi - lo) of its range, in this order; the life 45 + 2679191520 mod 11.
    const float accZ = 1.75616455f;   // -2.5 .. 2.5
    const float accY = -100.764885f;  // -101 .. -99
    const float accX = 0.319321752f;  // -2.5 .. 2.5
    const float s = 304.880219f;      // 265 .. 335
    const float h = 0.107603408f;     // 0 .. 1
    const float p = 0.307635605f;     // 0 .. 0.4

    ASSERT_EQ(m_group.activeCount(), 1u);
    const Particle& q = *m_group.m_particles[0];
    EXPECT_EQ(q.acc.x, accX);
    EXPECT_EQ(q.acc.y, accY);
    EXPECT_EQ(q.acc.z, accZ);
    EXPECT_EQ(q.vel.x, s * floatCos(p) * floatCos(h));
    EXPECT_EQ(q.vel.y, s * floatSin(p));
    EXPECT_EQ(q.vel.z, s * floatCos(p) * floatSin(h));
    EXPECT_EQ(q.life, 50);
    EXPECT_EQ(q.pos.y, 2.0f);
    EXPECT_EQ(q.size, 2);
    EXPECT_EQ(q.color, 0xfff89880u);
    EXPECT_EQ(particleRandom().m_w, 2679191520u);  // seven draws, no more
}

TEST_F(ParticleTest, ZeroWidthsGiveIdenticalParticlesAndNoLifeDraw)
{
    Xorshift128 expected = particleRandom();
    m_group.emit(4, Vec3{0, 0, 0}, 1.0f, 0.0f, 0.5f, 0.0f, 200.0f, 0.0f, 60, 0, NO_ACC, NO_ACC, 1u);
    // Six draws a particle (accelerations, speed, heading, pitch), none for the life.
    for (int i = 0; i < 4 * 6; ++i) {
        expected.next();
    }
    EXPECT_EQ(particleRandom().m_w, expected.m_w);
    ASSERT_EQ(m_group.activeCount(), 4u);
    for (const Particle* q : m_group.m_particles) {
        EXPECT_EQ(q->vel.x, 200.0f * floatCos(0.5f) * floatCos(1.0f));
        EXPECT_EQ(q->vel.y, 200.0f * floatSin(0.5f));
        EXPECT_EQ(q->vel.z, 200.0f * floatCos(0.5f) * floatSin(1.0f));
        EXPECT_EQ(q->life, 60);
    }

    m_group.emit(0, Vec3{}, 0, 1, 0, 1, 0, 1, 50, 50, NO_ACC, NO_ACC, 1u);
    EXPECT_EQ(m_group.activeCount(), 4u);
    EXPECT_EQ(particleRandom().m_w, expected.m_w);
}

TEST_F(ParticleTest, UpdateMovesThenAcceleratesThenBouncesOffTheFloor)
{
    emitFixed(Vec3{0, 1, 0}, 0.0f, -1.5707964f, 0.0f, 10, Vec3{30, -600, 0});
    Particle& q = *m_group.m_particles[0];
    q.vel = Vec3{60, -120, 0};
    m_group.update(1);
    const float dt = FRAME_STEP;
    EXPECT_EQ(q.pos.x, 0.0f + 60.0f * dt);
    EXPECT_EQ(q.pos.y, 0.0f);  // 1 - 2 went below the floor
    EXPECT_EQ(q.vel.y, (-120.0f + -600.0f * dt) * -0.8f);
    EXPECT_EQ(q.vel.x, 60.0f + 30.0f * dt);  // not damped
    EXPECT_EQ(q.life, 9);

    // Three frames at once: one step of 3/60 s and three frames of age.
    const Vec3 pos = q.pos;
    const Vec3 vel = q.vel;
    m_group.update(3);
    const float dt3 = 3.0f * dt;
    EXPECT_EQ(q.pos.x, pos.x + vel.x * dt3);
    EXPECT_EQ(q.pos.y, pos.y + vel.y * dt3);
    EXPECT_EQ(q.vel.y, vel.y + -600.0f * dt3);
    EXPECT_EQ(q.life, 6);
}

TEST_F(ParticleTest, SpentParticlesArePooledInOrderAndTheOthersKeepTheirs)
{
    emitFixed(Vec3{1, 0, 0}, 0, 0, 0, 2);
    emitFixed(Vec3{2, 0, 0}, 0, 0, 0, 5);
    emitFixed(Vec3{3, 0, 0}, 0, 0, 0, 1);
    emitFixed(Vec3{4, 0, 0}, 0, 0, 0, 3);
    Particle* lifeOne = m_group.m_particles[2];
    Particle* lifeTwo = m_group.m_particles[0];
    m_group.update(1);
    ASSERT_EQ(m_group.activeCount(), 3u);
    EXPECT_EQ(m_group.m_particles[0]->pos.x, 1.0f);
    EXPECT_EQ(m_group.m_particles[1]->pos.x, 2.0f);
    EXPECT_EQ(m_group.m_particles[2]->pos.x, 4.0f);
    m_group.update(1);
    EXPECT_EQ(m_group.activeCount(), 2u);
    EXPECT_EQ(m_group.pooledCount(), 2u);
    // Taken from the front of the pool: the first one spent comes back first.
    emitFixed(Vec3{9, 0, 0}, 0, 0, 0, 7);
    EXPECT_EQ(m_group.m_particles.back(), lifeOne);
    emitFixed(Vec3{9, 0, 0}, 0, 0, 0, 7);
    EXPECT_EQ(m_group.m_particles.back(), lifeTwo);
    EXPECT_EQ(m_group.pooledCount(), 0u);

    m_group.update(7);  // ages past every remaining life at once
    EXPECT_EQ(m_group.activeCount(), 0u);
    EXPECT_EQ(m_group.pooledCount(), 4u);
}

TEST_F(ParticleTest, ASecondBurstReusesTheFirstBurstsParticles)
{
    const auto burst = [this] {
        m_group.emit(1000, Vec3{}, 0.0f, 6.2831855f, 0.0f, 0.2f, 500.0f, 1000.0f, 100, 20, NO_ACC, NO_ACC,
                     0xffa00000u);
    };
    burst();
    const std::set<Particle*> first(m_group.m_particles.begin(), m_group.m_particles.end());
    ASSERT_EQ(first.size(), 1000u);
    m_group.update(200);
    EXPECT_EQ(m_group.pooledCount(), 1000u);
    burst();
    const std::set<Particle*> second(m_group.m_particles.begin(), m_group.m_particles.end());
    EXPECT_EQ(second, first);
    EXPECT_EQ(m_group.pooledCount(), 0u);
    // Life 90 .. 110: the burst dies out over those frames, never sooner.
    m_group.update(89);
    EXPECT_EQ(m_group.activeCount(), 1000u);
    m_group.update(21);
    EXPECT_EQ(m_group.activeCount(), 0u);
}

TEST_F(ParticleTest, ABackwardLifeRangeIsFatal)
{
    // lifeCenter 5, width 20: the range would start below zero and wrap.
    EXPECT_DEATH(m_group.emit(1, Vec3{}, 0, 0, 0, 0, 0, 0, 5, 20, NO_ACC, NO_ACC, 1u),
                 "Check failed: minimum <= maximum");
}

}  // namespace
