#pragma once

#include "board.h"

// The board as one JSON line, the same from the page (for its tests) and from
// the native stackle_cells tool that plays the same steps:
//   {"x":6,"y":20,"rotation":0,"piece":5,"cells":"1111…"}
// cells: every cell's value, row 0 (the bottom) first, 12 a row.
namespace stackle {

constexpr int BOARD_STATE_SIZE = BOARD_COLS * BOARD_ROWS + 80;

// Writes the line into out (BOARD_STATE_SIZE bytes) and returns out.
const char* describeBoard(const Board& board, char* out);

}  // namespace stackle
