// The frame loop's pacing arithmetic.
#include "frame_pacer.h"

void FramePacer::start(std::uint32_t now)
{
    *this = FramePacer();
    // m_now is read by beginPass both to time the measuring window and as the new time base.
    m_now = now;
    m_timeBase = now;
}

void FramePacer::beginPass(double& measuredFps)
{
    m_frameIndex += 1;
    // Unsigned arithmetic: the schedule survives the clock wrapping around.
    m_deadline = m_timeBase + ((m_frameIndex - m_baseFrame) * 1000u) / 60u;
    m_measuring = false;
    if (m_now - m_timeBase >= 2000u) {
        // Whole-number division drops the fraction: 119 passes drawn in 2000 ms report 59.
        measuredFps = static_cast<double>((m_drawnCount * 1000u) / (m_now - m_timeBase));
        m_baseFrame = m_frameIndex;
        m_timeBase = m_now;
        m_drawnCount = 0;
        m_measuring = true;
    }
}

std::uint32_t FramePacer::drew()
{
    // The drawn pass counts itself, so after two dropped passes this is 3.
    const std::uint32_t steps = m_skipCount + 1;
    m_drawnCount += 1;
    m_skipCount = 0;
    return steps;
}
