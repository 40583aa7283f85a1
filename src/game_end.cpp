// The end of a game: the score stored and the replays told.
#include "game_end.h"

#include "app_replay.h"
#include "record.h"

void endGame()
{
    if (replayShowing()) {
        shownGameOver(g_score);
        return;
    }
    if (saveRecord()) {
        // After the score: whatever becomes of the replay, the score is stored.
        keepRecordedGame(g_lastRecordId, g_score);
    } else {
        dropRecording();
    }
}
