#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "result.h"

class Sqlite3Conector;
class Sqlite3Statement;

struct ScoreRecord {
    std::int64_t id;
    std::int64_t score;
};

struct RecordStats {
    std::int64_t rank;
    double mean;
    double standardScore;
    std::int64_t total;
};

struct RecordRow {
    std::int64_t id;
    std::int64_t score;
    std::string insertAt;  // local time, "YYYY-MM-DD HH:MM:SS"
};

// The score database's table: the game creates and queries it here, the
// browser's storage (platform/web/storage.cpp) copies its rows, both by these
// names.
#define RECORD_TABLE "record_t"
#define RECORD_COLUMNS "id, score, insert_at"

// The table RECORD_TABLE of the score database and its prepared queries.
class RecordTable {
public:
    RecordTable();
    virtual ~RecordTable();
    RecordTable(const RecordTable&) = delete;
    RecordTable& operator=(const RecordTable&) = delete;

    // Creates the table if missing and prepares the queries on g_pConector.
    Result create();
    Result destroy();

    bool insert(ScoreRecord& record);
    bool computeStats(const ScoreRecord& record, RecordStats& stats);
    bool topMany(std::vector<RecordRow>& rows);

private:
    Sqlite3Conector* m_connector = nullptr;
    std::unique_ptr<Sqlite3Statement> m_insertStatement;
    std::unique_ptr<Sqlite3Statement> m_meanStatement;
    std::unique_ptr<Sqlite3Statement> m_varianceStatement;
    std::unique_ptr<Sqlite3Statement> m_rankStatement;
    std::unique_ptr<Sqlite3Statement> m_totalStatement;
    std::unique_ptr<Sqlite3Statement> m_topManyStatement;
};

extern RecordTable* g_pRecordTable;

// The current game: its score, and the id of its saved row (-1 for none).
extern std::int64_t g_score;
extern std::int64_t g_lastRecordId;

inline ScoreRecord currentScoreRecord()
{
    return ScoreRecord{g_lastRecordId, g_score};
}

// Stores the current game's score and remembers its row id in g_lastRecordId.
bool saveRecord();

// Start-up: opens the database at dbPath and creates the table. On failure the
// cause is logged and whatever was created is left for teardownRecords.
bool setupRecords(const std::string& dbPath);
// Shut-down: releases the table, then the connection. Safe to call again.
void teardownRecords();
