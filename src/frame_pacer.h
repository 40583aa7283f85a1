#pragma once

#include <cstdint>

// The pacing of the frame loop, as a function of the clock values alone.
struct FramePacer {
    void start(std::uint32_t now);
    // Opens a pass: counts it, computes its deadline and, once at least 2 s
    // have gone by since the last measurement, measures the drawn frame rate.
    void beginPass(double& measuredFps);
    // Whether the pass at time t still draws. A measuring pass always does.
    bool shouldDraw(std::uint32_t t) const { return m_measuring || t < m_deadline; }
    // Records a drawn pass; returns how many passes the particles advance.
    std::uint32_t drew();
    void dropped() { m_skipCount += 1; }
    // Milliseconds left until the deadline at time t.
    std::uint32_t sleepTime(std::uint32_t t) const { return t < m_deadline ? m_deadline - t : 0; }

    std::uint32_t m_frameIndex = 0;
    std::uint32_t m_baseFrame = 0;
    std::uint32_t m_timeBase = 0;
    std::uint32_t m_drawnCount = 0;
    std::uint32_t m_skipCount = 0;
    std::uint32_t m_now = 0;  // time at the end of the previous pass
    std::uint32_t m_deadline = 0;
    bool m_measuring = false;
};
