/*
 * Holds the playing field and moves one falling piece through it, a frame per step(). The field
 * stores walls, settled blocks and the falling piece in the same cells, so step() first wipes the
 * piece's marks, tries the keys and gravity against what remains, then marks the piece again. A
 * piece that cannot go down is settled by lock(), which clears full rows and calls spawn() for the
 * next one. drawBoard() only reads the cells, so it shows the state the last step() left.
 */
#include "board.h"

#include <cstring>

namespace stackle {
namespace {

// Four rotations of each piece: character 4i + j is box row i (0 = top) and
// column j; box row i lies on board row y + 3 - i.
const char* const PIECES[PIECE_COUNT][4] = {
    {"0000000011001100", "0000000011001100", "0000000011001100", "0000000011001100"},
    {"1000100010001000", "1111000000000000", "0001000100010001", "0000000000001111"},
    {"0000000011000110", "0000010011001000", "0000000011000110", "0000010011001000"},
    {"0000000001101100", "0000100011000100", "0000000001101100", "0000100011000100"},
    {"0000100010001100", "0000111010000000", "0000011000100010", "0000000000101110"},
    {"0000001000100110", "0000000010001110", "0000110010001000", "0000111000100000"},
};

// Indexed by cell value: settled blocks and the falling piece look alike.
const std::uint32_t PALETTE[3] = {0x00000000, 0x00ffffff, 0x00ffffff};

// Calls f(column, row) for every cell of the piece at that box position.
template <typename F>
void forEachCell(int rotation, int x, int y, int piece, F f)
{
    const char* shape = PIECES[piece][rotation];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (shape[4 * i + j] == '1') {
                // Piece 0 fills the two lower box rows, so at x = 6, y = 20 it covers columns 6
                // and 7 of rows 21 and 20. Since a box may have empty columns, x can be negative
                // while the cells are still on the board.
                f(x + j, y + 3 - i);
            }
        }
    }
}

bool onBoard(int c, int r)
{
    return c >= 0 && c < BOARD_COLS && r >= 0 && r < BOARD_ROWS;
}

}  // namespace

Board::Board(std::function<int()> random) : m_random(std::move(random))
{
    // The border takes columns 0 and 11 and rows 0 and 29, leaving a well 10 wide and 28 high. It
    // must stand before play, as it is what stops the pieces.
    std::memset(m_cells, 0, sizeof m_cells);
    for (int r = 0; r < BOARD_ROWS; ++r) {
        setCell(0, r, 1);
        setCell(BOARD_COLS - 1, r, 1);
    }
    for (int c = 0; c < BOARD_COLS; ++c) {
        setCell(c, 0, 1);
        setCell(c, BOARD_ROWS - 1, 1);
    }
    spawn();
}

bool Board::fits(int rotation, int x, int y, int piece) const
{
    bool ok = true;
    forEachCell(rotation, x, y, piece, [&](int c, int r) {
        // The walls surround the well, so a piece that fits never leaves the
        // board; cells beyond it count as blocked all the same.
        if (!onBoard(c, r) || cell(c, r) == 1) {
            ok = false;
        }
    });
    return ok;
}

void Board::placePiece(int rotation, int x, int y, int piece)
{
    forEachCell(rotation, x, y, piece, [&](int c, int r) {
        // Walls and settled blocks are kept even where the piece overlaps them.
        if (onBoard(c, r) && cell(c, r) != 1) {
            setCell(c, r, 2);
        }
    });
}

void Board::clearLines()
{
    int r = 1;
    while (r <= BOARD_ROWS - 2) {
        bool full = true;
        for (int c = 1; c <= BOARD_COLS - 2; ++c) {
            if (cell(c, r) == 0) {
                full = false;
                break;
            }
        }
        if (!full) {
            ++r;
            continue;
        }
        // Row 28 keeps its contents: nothing above it moves down into it.
        for (int above = r; above < BOARD_ROWS - 2; ++above) {
            for (int c = 1; c <= BOARD_COLS - 2; ++c) {
                // r is not advanced after this shift, because the row that came down may be full
                // too: with rows 3 and 4 full, row 3 is cleared twice.
                setCell(c, above, cell(c, above + 1));
            }
        }
    }
}

void Board::spawn()
{
    m_y = SPAWN_Y;
    m_rotation = 0;
    m_x = SPAWN_X;
    // Never deals the same piece twice running. NO_PIECE matches none, so the first draw stands;
    // after that the generator must be able to give another remainder, or the loop would not end.
    do {
        m_piece = m_random() % PIECE_COUNT;
    } while (m_piece == m_previous);
    m_fallCounter = FALL_FRAMES;
}

void Board::lock()
{
    placePiece(m_rotation, m_x, m_y, m_piece);
    // Turned to 1 before the next step(), which wipes each 2 and would erase the piece.
    for (auto& v : m_cells) {
        if (v == 2) {
            v = 1;
        }
    }
    clearLines();
    m_previous = static_cast<std::uint8_t>(m_piece);
    spawn();
}

void Board::step(const Keys& keys)
{
    for (auto& v : m_cells) {
        if (v == 2) {
            v = 0;
        }
    }
    // Each key is tested against the position the previous one left, so left and right together
    // cancel out when both moves fit.
    if (keys.left && fits(m_rotation, m_x - 1, m_y, m_piece)) {
        --m_x;
    }
    if (keys.right && fits(m_rotation, m_x + 1, m_y, m_piece)) {
        ++m_x;
    }
    // Adding 3 modulo 4 turns back one step without going negative.
    if (keys.rotateCcw && fits((m_rotation + 3) % 4, m_x, m_y, m_piece)) {
        m_rotation = (m_rotation + 3) % 4;
    }
    if (keys.rotateCw && fits((m_rotation + 1) % 4, m_x, m_y, m_piece)) {
        m_rotation = (m_rotation + 1) % 4;
    }
    if (keys.down || m_fallCounter == 0) {
        if (fits(m_rotation, m_x, m_y - 1, m_piece)) {
            --m_y;
        } else {
            lock();
        }
        // Reset before the decrement below, so the counter never drops under 0. It leaves this
        // step as 4 and reaches 0 four steps later, giving a fall every fifth step without the
        // down key.
        m_fallCounter = FALL_FRAMES;
    }
    --m_fallCounter;
    placePiece(m_rotation, m_x, m_y, m_piece);
}

void Board::drawBoard(std::uint32_t* pixels) const
{
    for (int c = 0; c < BOARD_COLS; ++c) {
        for (int r = 0; r < BOARD_ROWS; ++r) {
            const std::uint32_t colour = PALETTE[cell(c, r)];
            // A cell is 8 pixels wide in a 10-pixel grid, which leaves the gaps between blocks.
            // Row 19 ends at py = 198 and row 20 starts at 201, so rows from 20 up, where pieces
            // spawn, fall outside the picture.
            for (int py = 1 + 10 * r; py <= 8 + 10 * r; ++py) {
                for (int px = 1 + 10 * c; px <= 8 + 10 * c; ++px) {
                    if (px < BITMAP_SIZE && py < BITMAP_SIZE) {
                        // Rows are counted from the bottom of the top-down bitmap.
                        pixels[(BITMAP_SIZE - 1 - py) * BITMAP_SIZE + px] = colour;
                    }
                }
            }
        }
    }
}

}  // namespace stackle
