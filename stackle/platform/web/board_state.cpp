/*
 * Writes a board as one line of JSON into the caller's buffer. Each append copies at a cursor and
 * returns the new end, so calls can be nested and the text needs no terminator until the very end.
 */
#include "board_state.h"

namespace stackle {
namespace {

// Without printf, which would be the largest part of the page's program.
char* append(char* out, const char* text)
{
    while (*text) {
        *out++ = *text++;
    }
    return out;
}

char* append(char* out, int value)
{
    if (value < 0) {
        *out++ = '-';
        value = -value;
    }
    char digits[12];
    int n = 0;
    // Runs at least once, so 0 gives "0". Digits come lowest first: 120 is stored as 0, 2, 1 and
    // copied out backwards.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) {
        *out++ = digits[--n];
    }
    return out;
}

}  // namespace

const char* describeBoard(const Board& board, char* out)
{
    char* p = append(out, "{\"x\":");
    p = append(append(p, board.m_x), ",\"y\":");
    p = append(append(p, board.m_y), ",\"rotation\":");
    p = append(append(p, board.m_rotation), ",\"piece\":");
    p = append(append(p, board.m_piece), ",\"cells\":\"");
    for (int r = 0; r < BOARD_ROWS; ++r) {
        for (int c = 0; c < BOARD_COLS; ++c) {
            *p++ = static_cast<char>('0' + board.cell(c, r));
        }
    }
    append(p, "\"}")[0] = '\0';
    return out;
}

}  // namespace stackle
