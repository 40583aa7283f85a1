#pragma once

// Native stand-ins for a platform's window and process services (what
// src/platform/*/window.cpp and util.cpp implement). Tests script them through
// g_fakePlatform.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DIBSection;

struct FakePlatform {
    // Clock: every timeNow() returns `clock` and then adds `tick`.
    std::uint32_t clock = 0;
    std::uint32_t tick = 0;
    std::vector<std::uint32_t> sleeps;

    std::int32_t clientWidth = 512;
    std::int32_t clientHeight = 384;
    float cursorX = 0.0f;
    float cursorY = 0.0f;

    bool failWindowCreate = false;
    bool failWindowDestroy = false;
    // Called by pumpMessages, with the number of the pump (from 1); returns
    // true to deliver the quit message.
    std::function<bool(int)> onPump;
    int pumps = 0;
    int presents = 0;
    // Where the last present put the picture: x, y, width, height.
    std::int32_t presentedAt[4] = {0, 0, 0, 0};
    // Called by each present with the picture shown.
    std::function<void(const DIBSection&)> onPresent;
};

extern FakePlatform g_fakePlatform;

// Back to the defaults above.
void resetFakePlatform();
