// stackle's board played natively, step by step, for the page's tests to
// hold the browser to: the same rules from the same generator give the same
// cells (board_state.h's line).
//
//   stackle_cells [--seed N] STEPS   plays STEPS from the start; prints the
//                                    board's line, then "cleared N" (rows gone)
//   stackle_cells [--seed N] --plan [STEPS]
//                                    after STEPS, prints the steps that clear a
//                                    row: each piece turned, moved and dropped
//                                    where it leaves the flattest stack
//
// STEPS: one entry a step, comma-separated: the keys held in it, of L
// (left), R (right), D (down), Z (clockwise), X (counter-clockwise), or "."
// for none. Without --seed the generator starts as the C runtime's does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board.h"
#include "board_state.h"
#include "util.h"

namespace {

using stackle::Board;
using stackle::Keys;

bool parseStep(const std::string& text, Keys& keys)
{
    keys = Keys();
    if (text == ".") {
        return true;
    }
    for (char c : text) {
        switch (c) {
            case 'L': keys.left = true; break;
            case 'R': keys.right = true; break;
            case 'D': keys.down = true; break;
            case 'Z': keys.rotateCw = true; break;
            case 'X': keys.rotateCcw = true; break;
            default: return false;
        }
    }
    return !text.empty();
}

int settled(const Board& b)
{
    int n = 0;
    for (int r = 1; r < stackle::BOARD_ROWS - 1; ++r) {
        for (int c = 1; c < stackle::BOARD_COLS - 1; ++c) {
            n += b.cell(c, r) == 1;
        }
    }
    return n;
}

// One step; the rows it cleared (a lock settles the piece's four cells).
int stepCounting(Board& b, const Keys& keys)
{
    const int before = settled(b);
    const int piece = b.m_piece;
    b.step(keys);
    // The next piece always differs from the one that locked.
    return b.m_piece != piece ? (before + 4 - settled(b)) / 10 : 0;
}

// Lower is better: holes under the stack, its height and roughness.
int flatness(const Board& b)
{
    int holes = 0, heights = 0, rough = 0, previous = -1;
    for (int c = 1; c < stackle::BOARD_COLS - 1; ++c) {
        int top = 0;
        for (int r = stackle::BOARD_ROWS - 2; r >= 1; --r) {
            if (b.cell(c, r) == 1) {
                top = top ? top : r;
            } else if (top) {
                ++holes;
            }
        }
        heights += top;
        rough += previous < 0 ? 0 : std::abs(top - previous);
        previous = top;
    }
    return holes * 20 + heights * 2 + rough;
}

struct Outcome {
    std::vector<std::string> steps;
    Board board;
    int cleared;
};

// The steps that take the piece just spawned to rotation turns and column x
// and drop it until it locks; false when it never gets there.
bool place(const Board& from, int turns, int x, Outcome& out)
{
    out.board = from;
    out.steps.clear();
    out.cleared = 0;
    const int piece = from.m_piece;
    for (int i = 0; i < 200 && out.board.m_piece == piece && out.board.m_y <= from.m_y; ++i) {
        std::string step;
        Keys keys;
        if (out.board.m_rotation != turns) {
            keys.rotateCw = true;
            step += 'Z';
        } else if (out.board.m_x > x) {
            keys.left = true;
            step += 'L';
        } else if (out.board.m_x < x) {
            keys.right = true;
            step += 'R';
        } else {
            keys.down = true;
            step += 'D';
        }
        const int rotation = out.board.m_rotation, column = out.board.m_x;
        out.cleared += stepCounting(out.board, keys);
        out.steps.push_back(step);
        // A turn or a move the board refused: that place cannot be reached.
        if (out.board.m_piece == piece && !keys.down &&
            out.board.m_rotation == rotation && out.board.m_x == column) {
            return false;
        }
    }
    return out.board.m_piece != piece;
}

int plan(Board& board)
{
    std::vector<std::string> all;
    for (int piece = 0; piece < 40; ++piece) {
        bool found = false;
        Outcome best{{}, board, 0};
        Outcome tried{{}, board, 0};
        int bestScore = 0;
        unsigned afterBest = 0;
        const unsigned state = crtState();
        for (int turns = 0; turns < 4; ++turns) {
            for (int x = -3; x < stackle::BOARD_COLS; ++x) {
                crtSeed(state);
                if (!place(board, turns, x, tried)) {
                    continue;
                }
                const int score = flatness(tried.board) - 1000 * tried.cleared;
                if (!found || score < bestScore) {
                    found = true;
                    bestScore = score;
                    best = tried;
                    afterBest = crtState();
                }
            }
        }
        if (!found) {
            break;
        }
        crtSeed(afterBest);
        board = best.board;
        all.insert(all.end(), best.steps.begin(), best.steps.end());
        if (best.cleared > 0) {
            for (std::size_t i = 0; i < all.size(); ++i) {
                std::printf("%s%s", i ? "," : "", all[i].c_str());
            }
            std::printf("\n");
            return 0;
        }
    }
    std::fprintf(stderr, "stackle_cells: no row cleared within 40 pieces\n");
    return 1;
}

// Plays STEPS on the board; false (and a message) for a step it cannot read.
bool play(Board& board, const std::string& steps, int& cleared)
{
    for (std::size_t at = 0; at < steps.size();) {
        std::size_t comma = steps.find(',', at);
        if (comma == std::string::npos) {
            comma = steps.size();
        }
        Keys keys;
        if (!parseStep(steps.substr(at, comma - at), keys)) {
            std::fprintf(stderr, "stackle_cells: a step reads \"%s\"\n", steps.substr(at, comma - at).c_str());
            return false;
        }
        cleared += stepCounting(board, keys);
        at = comma + 1;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--seed") == 0) {
        crtSeed(static_cast<unsigned>(std::strtoul(argv[arg + 1], nullptr, 10)));
        arg += 2;
    }
    const bool planning = arg < argc && std::strcmp(argv[arg], "--plan") == 0;
    arg += planning;
    if (arg + 1 < argc || (!planning && arg == argc)) {
        std::fprintf(stderr, "usage: stackle_cells [--seed N] STEPS | [--seed N] --plan [STEPS]\n");
        return 2;
    }
    Board board([] { return crtRand(); });
    int cleared = 0;
    if (arg < argc && !play(board, argv[arg], cleared)) {
        return 2;
    }
    if (planning) {
        return plan(board);
    }
    char line[stackle::BOARD_STATE_SIZE];
    std::printf("%s\ncleared %d\n", stackle::describeBoard(board, line), cleared);
    return 0;
}
