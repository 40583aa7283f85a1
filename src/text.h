#pragma once

#include <cstdint>

// Archive key of the glyph of one UTF-16 code unit: "KST32B.TXT_%04x".
constexpr unsigned GLYPH_KEY_LENGTH = 15;
void glyphKey(char16_t unit, char (&key)[GLYPH_KEY_LENGTH + 1]);

// The floor grid "field.obj" laid on the plane y = 0, -300 .. 300, with the
// renderer's current view and projection.
void drawField();

// Zero-terminated UTF-16 text on the character grid: cells 25.6 x 19.2 pixels,
// x to the right from 0, y upward (19 is the top line). Code units above 0xff
// advance a full cell, the others half a cell; units without a glyph draw
// nothing but still advance. Leaves the last placement in m_combined.
void drawText(const char16_t* text, std::uint32_t colour, float x, float y);

// A fixed text of a screen and where it stands; the screens keep theirs in
// tables, which the font's coverage test reads too.
struct ScreenText {
    const char16_t* text;
    float x;
    float y;
    std::uint32_t colour;
};
inline void drawText(const ScreenText& t)
{
    drawText(t.text, t.colour, t.x, t.y);
}
