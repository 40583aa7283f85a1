// The tutorial screen.
#include "tutorial_state.h"

#include <glog/logging.h>

#include "app.h"
#include "game_state.h"
#include "record.h"
#include "renderer.h"
#include "text.h"
#include "window.h"

namespace {

constexpr std::uint32_t WHITE = 0xffffffffu;

struct Line {
    float x;
    float y;
    const char16_t* text;
    std::uint32_t color;
};

const Line INSTRUCTIONS[] = {
    {1, 16, u"tumblox とは…!?", WHITE},
    {1, 14, u"たいあたりで 敵を ふっとばせ!", WHITE},
    {1, 12, u"左クリック で たいあたり攻撃", WHITE},
    {1, 11, u"たいあたり中に敵にぶつかると", WHITE},
    {1, 10, u" 敵をふっとばせます", WHITE},
    {1, 9, u"たいあたり中に敵にぶつかられると", WHITE},
    {1, 8, u" 敵にふっとばされます", WHITE},
    {1, 6, u"3回 敵にふっとばされると", WHITE},
    {4, 5, u"ゲームオーバー", 0xffff0000u},
};

}  // namespace

void TutorialState::onInit()
{
    LOG(INFO) << "TutorialState::onInit()";
    m_frameCount = 0;
    setMessage(u"");
    g_lastRecordId = -1;
    g_score = 0;
    // Swing back behind the target and stop circling.
    g_pCamera->m_orbitAngle = 4.712389f;
    g_pCamera->m_orbit = false;
}

void TutorialState::onExit() {}

void TutorialState::update(float)
{
    g_pCamera->update();
    m_frameCount += 1;
}

void TutorialState::draw()
{
    g_pRenderer->m_shake = 1.0f;
    for (const Line& line : INSTRUCTIONS) {
        drawText(line.text, line.color, line.x, line.y);
    }
    if (tutorialHintShown(m_frameCount)) {
        drawText(u"左クリック で はじまります", WHITE, 1.0f, 3.0f);
    }
}

IState* TutorialState::nextState()
{
    return g_pMouse->m_clicked ? new GameState() : nullptr;
}
