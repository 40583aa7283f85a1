#pragma once

#include <cstdint>
#include <functional>

// The falling-block game's rules, free of any platform call so they can be
// tested natively. Cells: 0 empty, 1 wall or settled block, 2 falling piece.
namespace stackle {

constexpr int BOARD_COLS = 12;
constexpr int BOARD_ROWS = 30;
constexpr int PIECE_COUNT = 6;
constexpr int SPAWN_X = 6;
constexpr int SPAWN_Y = 20;
constexpr int FALL_FRAMES = 5;
constexpr std::uint8_t NO_PIECE = 255;

// Keys held during one frame.
struct Keys {
    bool left = false;
    bool right = false;
    bool down = false;
    bool rotateCw = false;   // "Z"
    bool rotateCcw = false;  // "X"
};

class Board {
public:
    // random() yields the next value of a 0…32767 generator; the program
    // passes the C runtime's rand.
    explicit Board(std::function<int()> random);

    bool fits(int rotation, int x, int y, int piece) const;
    void placePiece(int rotation, int x, int y, int piece);
    void clearLines();
    // One frame of play: keys, falling, locking; leaves the piece placed as 2s.
    void step(const Keys& keys);
    // 200 x 200 pixels, 0x00RRGGBB, top-down rows.
    void drawBoard(std::uint32_t* pixels) const;

    std::uint8_t cell(int c, int r) const { return m_cells[r * BOARD_COLS + c]; }
    void setCell(int c, int r, std::uint8_t v) { m_cells[r * BOARD_COLS + c] = v; }

    int m_x = SPAWN_X;
    int m_y = SPAWN_Y;
    int m_rotation = 0;
    int m_piece = 0;
    std::uint8_t m_previous = NO_PIECE;
    int m_fallCounter = FALL_FRAMES;

private:
    void spawn();
    void lock();

    std::uint8_t m_cells[BOARD_COLS * BOARD_ROWS];
    std::function<int()> m_random;
};

constexpr int BITMAP_SIZE = 200;

}  // namespace stackle
