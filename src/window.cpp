/*
 * Fits the frame into the client area without distorting it, and maps client pixels back to
 * coordinates on the presented picture.
 */
#include "window.h"

#include <cmath>

Window* g_pWindow = nullptr;
Mouse* g_pMouse = nullptr;

PresentRect presentedRect(float clientWidth, float clientHeight, float frameWidth, float frameHeight)
{
    const float sx = clientWidth / frameWidth;
    const float sy = clientHeight / frameHeight;
    // The smaller scale wins: a 512 x 384 frame in 1024 x 600 gets 1.5625, so it becomes 800 x 600
    // with x = 112.
    const float s = sx < sy ? sx : sy;
    PresentRect r;
    r.width = frameWidth * s;
    r.height = frameHeight * s;
    r.x = (clientWidth - r.width) * 0.5f;
    r.y = (clientHeight - r.height) * 0.5f;
    return r;
}

Point2 Mouse::position() const
{
    if (m_held) {
        return m_heldPosition;
    }
    float cx = 0.0f;
    float cy = 0.0f;
    m_window.cursorPosition(cx, cy);
    return mapCursor(cx, cy);
}

Point2 Mouse::mapCursor(float cx, float cy) const
{
    const float dx = cx - m_destX;
    const float dy = cy - m_destY;
    const float w = m_destWidth;
    const float h = m_destHeight;
    // Without a presented picture the divisions below would be by zero.
    if (std::fabs(w) < 0.01f && std::fabs(h) < 0.01f) {
        return Point2{0.0f, 0.0f};
    }
    // Not clamped: a cursor in the margin gives values beyond -1 or 1.
    return Point2{2.0f * (dx - 0.5f * w) / w, 2.0f * (0.5f * h - dy) / h};
}
