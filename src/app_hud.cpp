// The head-up texts and the frame loop's pacing arithmetic.
#include "app.h"

#include <cstdio>

namespace {

constexpr char16_t LIFE_MARK = u'\u547d';  // 命
constexpr std::int32_t MAX_LIFE_MARKS = 8;

}  // namespace

std::size_t appendAscii(char16_t* buffer, std::size_t size, std::size_t used, const char* text)
{
    while (*text && used + 1 < size) {
        buffer[used++] = static_cast<char16_t>(static_cast<unsigned char>(*text++));
    }
    buffer[used] = 0;
    return used;
}

void formatScore(char16_t* buffer, std::size_t size, std::int64_t score)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(score));
    appendAscii(buffer, size, appendAscii(buffer, size, 0, "score:"), digits);
}

void formatLife(char16_t* buffer, std::size_t size, std::int32_t life)
{
    std::size_t used = appendAscii(buffer, size, 0, "life:");
    const std::int32_t marks = life < MAX_LIFE_MARKS ? life : MAX_LIFE_MARKS;
    for (std::int32_t i = 0; i < marks && used + 1 < size; ++i) {
        buffer[used++] = LIFE_MARK;
    }
    buffer[used] = 0;
}

void formatFps(char16_t* buffer, std::size_t size, double fps)
{
    char text[64];
    std::snprintf(text, sizeof text, "FPS:%2.2f", fps);
    appendAscii(buffer, size, 0, text);
}

void FramePacer::start(std::uint32_t now)
{
    *this = FramePacer();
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
        measuredFps = static_cast<double>((m_drawnCount * 1000u) / (m_now - m_timeBase));
        m_baseFrame = m_frameIndex;
        m_timeBase = m_now;
        m_drawnCount = 0;
        m_measuring = true;
    }
}

std::uint32_t FramePacer::drew()
{
    const std::uint32_t steps = m_skipCount + 1;
    m_drawnCount += 1;
    m_skipCount = 0;
    return steps;
}
