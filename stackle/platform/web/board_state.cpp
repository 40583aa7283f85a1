#include "board_state.h"

#include <cstdio>

namespace stackle {

const char* describeBoard(const Board& board, char* out)
{
    int n = std::snprintf(out, BOARD_STATE_SIZE, "{\"x\":%d,\"y\":%d,\"rotation\":%d,\"piece\":%d,\"cells\":\"",
                          board.m_x, board.m_y, board.m_rotation, board.m_piece);
    for (int r = 0; r < BOARD_ROWS; ++r) {
        for (int c = 0; c < BOARD_COLS; ++c) {
            out[n++] = static_cast<char>('0' + board.cell(c, r));
        }
    }
    out[n++] = '"';
    out[n++] = '}';
    out[n] = '\0';
    return out;
}

}  // namespace stackle
