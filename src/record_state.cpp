// The results screen.
#include "record_state.h"

#include <cinttypes>
#include <cstdio>

#include <glog/logging.h>

#include "app_hud.h"
#include "audio.h"
#include "renderer.h"
#include "text.h"
#include "title_state.h"
#include "window.h"

namespace {

constexpr std::uint32_t WHITE = 0xffffffffu;
// Room for the longest rank line: 11 characters of rank, 位, a colon, a space and 20 of score make
// 34, plus the terminator.
constexpr std::size_t LINE_BUFFER = 64;

// 128 .. 255 from one draw.
std::uint32_t brightChannel(Xorshift128& random)
{
    return static_cast<std::uint32_t>(128.0 + 127.0 * random.fraction());
}

}  // namespace

const ScreenText RESULTS_HEADING = {u"つわものども", 1.0f, 17.0f, WHITE};

// Built on first use and kept between visits, so the flicker goes on from where it stopped.
Xorshift128& recordRandom()
{
    static Xorshift128 random;
    return random;
}

// Rank 3 with score 1500 gives "3位:", nine spaces and "1500": one from the format, eight from the
// padding to 12.
void formatRankLine(char16_t* buffer, std::size_t size, std::int32_t rank, std::int64_t score)
{
    char number[32];
    std::snprintf(number, sizeof number, "%d", rank);
    std::size_t used = appendAscii(buffer, size, 0, number);
    // Needs room for both 位 and a new terminator, which the score then overwrites.
    if (used + 1 < size) {
        buffer[used++] = u'位';
        buffer[used] = 0;
    }
    std::snprintf(number, sizeof number, ": %12" PRId64, score);
    appendAscii(buffer, size, used, number);
}

bool newBestJingle(const std::vector<RecordRow>& topList, std::int64_t lastRecordId, std::int64_t score)
{
    // The empty test must come first, as front() needs a row. A score of 0 earns no jingle even at
    // the top.
    return !topList.empty() && topList.front().id == lastRecordId && score > 0;
}

void RecordState::onInit()
{
    LOG(INFO) << "RecordState::onInit()";
    m_frameCount = 0;
    setMessage(u"");
    // A failed query is only logged and the screen still opens. The jingle is chosen last because
    // it reads m_topList.
    if (!g_pRecordTable->computeStats(currentScoreRecord(), m_stats)) {
        LOG(ERROR) << "成績の計算に失敗しました";
    }
    if (!g_pRecordTable->topMany(m_topList)) {
        LOG(ERROR) << "トップランクの取得に失敗しました";
    }
    playSound(newBestJingle(m_topList, g_lastRecordId, g_score) ? SND_RESULT_HIGH : SND_RESULT, true);
}

void RecordState::onExit()
{
    // Which of the two was started is not remembered, so both are stopped.
    stopSound(SND_RESULT);
    stopSound(SND_RESULT_HIGH);
}

void RecordState::update(float)
{
    g_pCamera->update();
    m_frameCount += 1;
}

void RecordState::draw()
{
    g_pRenderer->m_shake = 1.0f;
    drawText(RESULTS_HEADING);
    char16_t line[LINE_BUFFER];
    for (std::size_t i = 0; i < m_topList.size(); ++i) {
        const RecordRow& row = m_topList[i];
        float dx = 0.0f;
        float dy = 0.0f;
        std::uint32_t color = WHITE;
        if (row.id == g_lastRecordId) {
            // The game just played flickers in bright colours and trembles.
            Xorshift128& random = recordRandom();
            // Bit 1 of the count: two updates shifted, two at rest, repeating every four. The
            // colour changes on each draw.
            if ((m_frameCount & 2u) == 0) {
                dx = static_cast<float>(0.1f * random.fraction());
                dy = static_cast<float>(0.1f * random.fraction());
            }
            const std::uint32_t b = brightChannel(random);
            const std::uint32_t g = brightChannel(random);
            const std::uint32_t r = brightChannel(random);
            // Opaque 0xAARRGGBB: r 200, g 150, b 255 give 0xffc896ff.
            color = 0xff000000u + r * 65536u + g * 256u + b;
        }
        // Rows are three units apart, at 16, 13, 10 and so on, each with its date one unit below.
        const float top = 16.0f - 3.0f * static_cast<float>(i);
        formatRankLine(line, LINE_BUFFER, static_cast<std::int32_t>(i + 1), row.score);
        drawText(line, color, 5.0f + dx, top + dy);
        appendAscii(line, LINE_BUFFER, 0, row.insertAt.c_str());
        drawText(line, color, 7.0f + dx, top - 1.0f + dy);
    }
}

IState* RecordState::nextState()
{
    return g_pMouse->m_clicked ? new TitleState() : nullptr;
}
