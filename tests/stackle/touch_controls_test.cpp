#include "touch_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_state.h"

namespace {

using stackle::Keys;
using stackle::TouchControls;

constexpr float WIDTH = 390;

// The keys of one step as the letters stackle_cells reads ("." for none).
std::string letters(const Keys& k)
{
    std::string s;
    s += k.left ? "L" : "";
    s += k.right ? "R" : "";
    s += k.down ? "D" : "";
    s += k.rotateCw ? "Z" : "";
    s += k.rotateCcw ? "X" : "";
    return s.empty() ? "." : s;
}

std::string steps(TouchControls& t, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) {
        Keys k;
        t.take(k);
        s += (i ? "," : "") + letters(k);
    }
    return s;
}

// One finger: lands at (x, y), passes through each point, lifts at the last.
struct Gesture {
    const char* what;
    float x, y;
    std::vector<std::pair<float, float>> path;
    double ms;
    const char* want;  // the next three steps
};

TEST(StackleTouch, OneFingerGestures)
{
    const Gesture cases[] = {
        {"tap on the left third", 60, 600, {{60, 600}}, 80, "L,.,."},
        {"tap on the middle third", 195, 600, {{195, 600}}, 80, "Z,.,."},
        {"tap on the right third", 330, 600, {{330, 600}}, 80, "R,.,."},
        {"tap just left of the middle", WIDTH / 3 - 1, 300, {{WIDTH / 3 - 1, 300}}, 80, "L,.,."},
        {"tap just inside the right third", WIDTH * 2 / 3, 300, {{WIDTH * 2 / 3, 300}}, 80, "R,.,."},
        // A real finger wobbles: out 9 px and back is still a tap where it landed.
        {"tap that wobbled 9 px", 60, 600, {{66, 607}, {61, 601}}, 120, "L,.,."},
        {"tap lifted 10 px away", 60, 600, {{70, 600}}, 120, "L,.,."},
        {"touch that went 11 px and back", 60, 600, {{71, 600}, {60, 600}}, 120, ".,.,."},
        {"touch held too long", 60, 600, {{60, 600}}, 600, ".,.,."},
        {"drag sideways", 60, 600, {{160, 610}}, 200, ".,.,."},
        {"drag more sideways than down", 195, 300, {{245, 340}}, 200, ".,.,."},
        {"drag down too short for a swipe", 195, 300, {{195, 325}}, 200, ".,.,."},
        // Lifted before any step saw it: the swipe still drops one row.
        {"quick swipe down", 195, 300, {{197, 340}}, 90, "D,.,."},
    };
    for (const auto& c : cases) {
        TouchControls t;
        t.start(7, c.x, c.y, 1000, WIDTH);
        for (const auto& [x, y] : c.path) {
            t.move(7, x, y);
        }
        const auto& [x, y] = c.path.back();
        t.end(7, x, y, 1000 + c.ms);
        EXPECT_EQ(steps(t, 3), c.want) << c.what;
        EXPECT_EQ(t.used(), std::string(c.want) != ".,.,.") << c.what;
    }
}

TEST(StackleTouch, SwipeDownDropsEveryStepUntilTheFingerLifts)
{
    TouchControls t;
    t.start(1, 200, 300, 0, WIDTH);
    EXPECT_EQ(steps(t, 1), ".");
    t.move(1, 202, 340);
    EXPECT_EQ(steps(t, 3), "D,D,D");
    // Back up again it still drops: only the lift ends it.
    t.move(1, 202, 300);
    EXPECT_EQ(steps(t, 1), "D");
    t.end(1, 202, 300, 2000);
    EXPECT_EQ(steps(t, 2), ".,.");
}

TEST(StackleTouch, TapsFasterThanStepsWaitForThem)
{
    TouchControls t;
    for (int i = 0; i < 3; ++i) {
        t.start(i, 50, 500, 10.0 * i, WIDTH);
        t.end(i, 50, 500, 10.0 * i + 40);
    }
    t.start(9, 300, 500, 100, WIDTH);
    t.end(9, 300, 500, 140);
    EXPECT_EQ(steps(t, 4), "LR,L,L,.");
}

TEST(StackleTouch, FingersAreFollowedApart)
{
    TouchControls t;
    // One thumb swipes down and stays; another finger taps the middle meanwhile.
    t.start(1, 100, 200, 0, WIDTH);
    t.move(1, 100, 260);
    t.start(2, 195, 500, 50, WIDTH);
    t.move(1, 100, 300);
    t.end(2, 196, 502, 100);
    EXPECT_EQ(steps(t, 2), "DZ,D");
    // A finger the browser took back (a system gesture) is no tap.
    t.start(3, 20, 500, 200, WIDTH);
    t.cancel(3);
    t.end(3, 20, 500, 220);
    t.end(1, 100, 300, 400);
    EXPECT_EQ(steps(t, 1), ".");
}

TEST(StackleBoardState, LineHoldsPieceAndEveryCell)
{
    stackle::Board board([] { return 5; });
    char line[stackle::BOARD_STATE_SIZE];
    const std::string text = stackle::describeBoard(board, line);
    const std::string head = "{\"x\":6,\"y\":20,\"rotation\":0,\"piece\":5,\"cells\":\"";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::string cells = text.substr(head.size(), 360);
    EXPECT_EQ(text.substr(head.size() + 360), "\"}");
    EXPECT_EQ(cells.substr(0, 12), "111111111111");
    EXPECT_EQ(cells.substr(12, 12), "100000000001");
    board.setCell(3, 1, 2);
    EXPECT_EQ(std::string(stackle::describeBoard(board, line)).substr(head.size() + 12, 12), "100200000001");
    // A box can stand left of the well (its cells are not in its left column).
    board.m_x = -2;
    board.m_y = 0;
    board.m_rotation = 3;
    board.m_piece = 1;
    EXPECT_EQ(std::string(stackle::describeBoard(board, line)).substr(0, 46),
              "{\"x\":-2,\"y\":0,\"rotation\":3,\"piece\":1,\"cells\":\"");
}

}  // namespace
