#include "board.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using stackle::Board;
using stackle::Keys;

// Deals the given values in turn, over and over.
struct Script {
    std::deque<int> values;
    int operator()()
    {
        int v = values.front();
        values.pop_front();
        values.push_back(v);
        return v;
    }
};

Board makeBoard(std::deque<int> values)
{
    return Board(Script{std::move(values)});
}

// Board cells of value 1 inside the well (walls excluded).
int settledCells(const Board& b)
{
    int n = 0;
    for (int r = 1; r <= 28; ++r) {
        for (int c = 1; c <= 10; ++c) {
            n += b.cell(c, r) == 1;
        }
    }
    return n;
}

void fillRow(Board& b, int r, int gapColumn)
{
    for (int c = 1; c <= 10; ++c) {
        b.setCell(c, r, c == gapColumn ? 0 : 1);
    }
}

TEST(StackleBoard, StartsWithWallsAndFirstPieceAtSpawn)
{
    Board b = makeBoard({4});  // 4 mod 6 = piece 4
    for (int r = 0; r < 30; ++r) {
        EXPECT_EQ(b.cell(0, r), 1);
        EXPECT_EQ(b.cell(11, r), 1);
    }
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(b.cell(c, 0), 1);
        EXPECT_EQ(b.cell(c, 29), 1);
    }
    EXPECT_EQ(settledCells(b), 0);
    EXPECT_EQ(b.m_piece, 4);
    EXPECT_EQ(b.m_x, 6);
    EXPECT_EQ(b.m_y, 20);
    EXPECT_EQ(b.m_rotation, 0);
}

TEST(StackleBoard, BarAtRightWallCannotTurn)
{
    Board b = makeBoard({1});
    // Rotation 0 of the bar is vertical in the box's left column: column x.
    b.m_x = 10;
    ASSERT_TRUE(b.fits(0, 10, 5, 1));
    EXPECT_FALSE(b.fits(1, 10, 5, 1));
    Keys z;
    z.rotateCw = true;
    b.m_y = 5;
    b.step(z);
    EXPECT_EQ(b.m_rotation, 0);
    EXPECT_EQ(b.m_x, 10);  // nothing shifts the piece away from the wall
}

TEST(StackleBoard, FallingCellsDoNotBlock)
{
    Board b = makeBoard({0});
    b.placePiece(0, 4, 5, 0);
    EXPECT_TRUE(b.fits(0, 4, 5, 0));
    b.setCell(5, 6, 1);
    EXPECT_FALSE(b.fits(0, 4, 5, 0));
}

TEST(StackleBoard, OneLockClearsTwoRowsAndDropsTheRest)
{
    Board b = makeBoard({0, 1});  // the square, then the bar
    fillRow(b, 1, 0);
    fillRow(b, 2, 0);
    // Leave a 2-wide hole at columns 5, 6 in rows 1 and 2; a marker above.
    b.setCell(5, 1, 0);
    b.setCell(6, 1, 0);
    b.setCell(5, 2, 0);
    b.setCell(6, 2, 0);
    b.setCell(3, 3, 1);
    // The square occupies box rows 2, 3 and columns 0, 1: board rows y, y+1.
    b.m_x = 5;
    b.m_y = 1;
    Keys down;
    down.down = true;
    b.step(down);  // cannot fall: locks, clears rows 1 and 2
    EXPECT_EQ(b.cell(3, 1), 1) << "the marker came down by two rows";
    EXPECT_EQ(b.cell(3, 3), 0);
    EXPECT_EQ(settledCells(b), 1);
}

TEST(StackleBoard, ClearLinesKeepsTopRow)
{
    Board b = makeBoard({0});
    fillRow(b, 1, 0);
    b.setCell(2, 28, 1);
    b.clearLines();
    EXPECT_EQ(b.cell(2, 27), 1);
    EXPECT_EQ(b.cell(2, 28), 1);
}

TEST(StackleBoard, NextPieceNeverRepeatsTheLockedOne)
{
    // Dealt: 3 first, then 9 (=3 again, rejected), then 2.
    Board b = makeBoard({3, 9, 2});
    ASSERT_EQ(b.m_piece, 3);
    b.m_y = 1;  // rests on the floor wall at once
    Keys down;
    down.down = true;
    while (b.m_y != 20 || b.m_previous == stackle::NO_PIECE) {
        b.step(down);
    }
    EXPECT_EQ(b.m_previous, 3);
    EXPECT_EQ(b.m_piece, 2);
}

TEST(StackleBoard, SpawnOverlappingSettledCellsKeepsThem)
{
    Board b = makeBoard({0, 1});
    // Piece 0 (square) at spawn covers columns 6, 7 of rows 20, 21.
    b.setCell(6, 20, 1);
    b.setCell(6, 19, 1);  // nothing can fall through
    b.step(Keys{});
    EXPECT_EQ(b.cell(6, 20), 1) << "settled cell stays settled";
    EXPECT_EQ(b.cell(7, 20), 2) << "free cells show the piece";
    // On its next fall step it cannot move down and locks in place.
    Keys down;
    down.down = true;
    b.step(down);
    EXPECT_EQ(b.cell(7, 20), 1);
    EXPECT_EQ(b.cell(7, 21), 1);
}

TEST(StackleBoard, HoldingLeftMovesOneColumnPerFrameToTheWall)
{
    Board b = makeBoard({1});  // vertical bar at column x
    Keys left;
    left.left = true;
    std::vector<int> xs;
    for (int i = 0; i < 7; ++i) {
        b.step(left);
        xs.push_back(b.m_x);
    }
    EXPECT_EQ(xs, (std::vector<int>{5, 4, 3, 2, 1, 1, 1}));
}

TEST(StackleBoard, FallsOneRowEveryFiveFramesWithoutInput)
{
    Board b = makeBoard({0});
    std::vector<int> ys;
    for (int i = 0; i < 11; ++i) {
        b.step(Keys{});
        ys.push_back(b.m_y);
    }
    EXPECT_EQ(ys, (std::vector<int>{20, 20, 20, 20, 20, 19, 19, 19, 19, 19, 18}));
}

TEST(StackleBoard, NoGameOverWhenStackReachesSpawn)
{
    Board b = makeBoard({0, 1, 2, 3, 4, 5});
    Keys down;
    down.down = true;
    for (int i = 0; i < 2000; ++i) {
        b.step(down);
    }
    // Pieces keep locking at the spawn rows; the game goes on.
    EXPECT_EQ(b.m_y, 20);
    EXPECT_GT(settledCells(b), 40);
}

TEST(StackleBoard, DrawBoardGeometry)
{
    Board b = makeBoard({0});
    std::vector<std::uint32_t> px(200 * 200, 0xdeadbeef);
    b.drawBoard(px.data());
    auto at = [&](int x, int yFromBottom) { return px[(199 - yFromBottom) * 200 + x]; };
    // Bottom-left wall cell (0, 0) covers pixels 1…8 from the left and bottom.
    EXPECT_EQ(at(1, 1), 0x00ffffffu);
    EXPECT_EQ(at(8, 8), 0x00ffffffu);
    EXPECT_EQ(at(0, 1), 0xdeadbeefu) << "gaps are not painted";
    EXPECT_EQ(at(9, 1), 0xdeadbeefu);
    // Well cell (1, 1) is black; right wall column 11 at pixels 111…118.
    EXPECT_EQ(at(11, 11), 0u);
    EXPECT_EQ(at(111, 11), 0x00ffffffu);
    EXPECT_EQ(at(150, 11), 0xdeadbeefu) << "the right 80 columns stay untouched";
    // Row 19 is the last visible row; its top pixel row is 198.
    EXPECT_EQ(at(1, 198), 0x00ffffffu);
}

}  // namespace
