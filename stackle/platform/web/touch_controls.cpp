/*
 * Turns finger events into the keys of the next step. Events arrive at any moment and only leave
 * marks: a count of taps per zone and a request to drop. take() then reads the marks once a step,
 * using up one tap per zone, so quick input between two steps is kept.
 */
#include "touch_controls.h"

#include <cmath>

namespace stackle {

TouchControls::Finger* TouchControls::find(int id)
{
    for (auto& f : m_fingers) {
        if (f.down && f.id == id) {
            return &f;
        }
    }
    return nullptr;
}

void TouchControls::start(int finger, float x, float y, double ms, float width)
{
    Finger* f = find(finger);
    // An id that is already down keeps its slot, so find() never has two to choose from.
    if (!f) {
        for (auto& free : m_fingers) {
            if (!free.down) {
                f = &free;
                break;
            }
        }
    }
    // More fingers than a hand has: the extra one is not followed.
    if (!f) {
        return;
    }
    *f = Finger();
    f->down = true;
    f->id = finger;
    f->x = x;
    f->y = y;
    f->ms = ms;
    // At width 360, x 119 is LEFT, 120 to 239 TURN and 240 RIGHT.
    f->zone = x < width / 3 ? LEFT : x >= width * 2 / 3 ? RIGHT : TURN;
}

void TouchControls::moved(Finger& f, float x, float y)
{
    const float dx = x - f.x;
    const float dy = y - f.y;
    f.travel = std::fmax(f.travel, std::hypot(dx, dy));
    if (!f.dropping && dy >= SWIPE_DOWN && dy > std::fabs(dx)) {
        f.dropping = true;
        m_dropAsked = true;
        m_used = true;
    }
}

void TouchControls::move(int finger, float x, float y)
{
    if (Finger* f = find(finger)) {
        moved(*f, x, y);
    }
}

void TouchControls::end(int finger, float x, float y, double ms)
{
    Finger* f = find(finger);
    if (!f) {
        return;
    }
    // The lifting point counts as well: it can still make the touch a swipe or too long for a tap.
    moved(*f, x, y);
    if (!f->dropping && f->travel <= TAP_TRAVEL && ms - f->ms <= TAP_MS) {
        ++m_taps[f->zone];
        m_used = true;
    }
    f->down = false;
}

void TouchControls::cancel(int finger)
{
    if (Finger* f = find(finger)) {
        f->down = false;
    }
}

void TouchControls::take(Keys& keys)
{
    // Indexed by Zone, so the order must stay LEFT, TURN, RIGHT.
    bool* const asked[ZONES] = {&keys.left, &keys.rotateCw, &keys.right};
    for (int zone = 0; zone < ZONES; ++zone) {
        if (m_taps[zone] > 0) {
            --m_taps[zone];
            *asked[zone] = true;
        }
    }
    // Covers a swipe that began and lifted between two steps, when no finger is down any more.
    bool dropping = m_dropAsked;
    for (const auto& f : m_fingers) {
        dropping = dropping || (f.down && f.dropping);
    }
    keys.down = keys.down || dropping;
    m_dropAsked = false;
}

}  // namespace stackle
