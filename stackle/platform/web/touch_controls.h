#pragma once

#include "board.h"

// stackle's keys for a finger, so that a phone is played with one thumb:
// a tap on the left or right third of the screen moves the piece that way, a
// tap on the middle third turns it clockwise ("Z"), and a swipe down drops it
// one row a step until the finger lifts (a held Down key). There is no touch
// for a counter-clockwise turn: three clockwise ones make it.
//
// A finger moves a little during a tap: a touch that never went further than
// TAP_TRAVEL from where it landed, and lifted within TAP_MS, is a tap. One
// that went down by SWIPE_DOWN, more down than sideways, is a swipe. Anything
// else (a short drag, a long rest) does nothing. Taps faster than the steps
// wait for them: each step takes one tap of each kind.
namespace stackle {

class TouchControls {
public:
    static constexpr float TAP_TRAVEL = 10.0f;  // CSS pixels
    static constexpr double TAP_MS = 500.0;
    static constexpr float SWIPE_DOWN = 30.0f;  // CSS pixels
    static constexpr int FINGERS = 10;

    // Coordinates are the page's CSS pixels; width is the page's width when
    // the finger lands, times are milliseconds of the page's clock.
    void start(int finger, float x, float y, double ms, float width);
    void move(int finger, float x, float y);
    void end(int finger, float x, float y, double ms);
    void cancel(int finger);

    // Adds what the fingers ask of the coming step to keys.
    void take(Keys& keys);

    // Some touch has acted (the page's hints are no longer needed).
    bool used() const { return m_used; }

private:
    enum Zone { LEFT, TURN, RIGHT, ZONES };
    struct Finger {
        bool down = false;
        int id = 0;
        float x = 0, y = 0;
        double ms = 0;
        Zone zone = TURN;
        float travel = 0;  // the furthest it went from where it landed
        bool dropping = false;
    };

    Finger* find(int id);
    void moved(Finger& f, float x, float y);

    Finger m_fingers[FINGERS];
    int m_taps[ZONES] = {};
    bool m_dropAsked = false;  // a swipe that began since the last step
    bool m_used = false;
};

}  // namespace stackle
