#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "record.h"
#include "screen_host.h"
#include "text.h"
#include "util.h"

// The results screen: the five best games, the one just played flickering.
class RecordState : public IState {
public:
    void onInit() override;
    void onExit() override;
    void update(float dt) override;
    void draw() override;
    IState* nextState() override;
    ScreenKind kind() const override { return ScreenKind::RESULTS; }
    std::uint32_t frameCount() const override { return m_frameCount; }

    std::uint32_t m_frameCount = 0;
    RecordStats m_stats{};
    std::vector<RecordRow> m_topList;
};

// The heading over the list.
extern const ScreenText RESULTS_HEADING;

// The results screen's own random source (the highlight's flicker).
Xorshift128& recordRandom();

// "%d位: %12I64d" as UTF-16: the rank, 位, a colon, the score right-aligned in 12.
void formatRankLine(char16_t* buffer, std::size_t size, std::int32_t rank, std::int64_t score);

// Whether the new best earns the special jingle.
bool newBestJingle(const std::vector<RecordRow>& topList, std::int64_t lastRecordId, std::int64_t score);
