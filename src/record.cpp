#include "record.h"

#include <cmath>
#include <iterator>
#include <limits>

#include <glog/logging.h>
#include <sqlite3.h>

#include "sqlite3_connector.h"

RecordTable* g_pRecordTable = nullptr;
std::int64_t g_score = 0;
std::int64_t g_lastRecordId = -1;

namespace {

const char* const CREATE_SQL =
    "CREATE TABLE IF NOT EXISTS " RECORD_TABLE " (id INTEGER PRIMARY KEY ASC AUTOINCREMENT,  score INTEGER,  "
    "insert_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)";
const char* const INSERT_SQL = "INSERT INTO " RECORD_TABLE " (score) VALUES (?)";
const char* const MEAN_SQL = "SELECT avg(score) FROM " RECORD_TABLE " ";
const char* const VARIANCE_SQL = "SELECT AVG((score - ?) * (score - ?)) FROM " RECORD_TABLE " ";
const char* const RANK_SQL = "SELECT COUNT(score) FROM " RECORD_TABLE " where score > ?";
const char* const TOTAL_SQL = "SELECT count(score) FROM " RECORD_TABLE " ";
const char* const TOP_MANY_SQL =
    "SELECT id, score, datetime(insert_at, 'localtime') FROM " RECORD_TABLE
    " ORDER BY score DESC, id DESC LIMIT ?";

constexpr int TOP_MANY_LIMIT = 5;

// Truncation toward zero; the clamp keeps a mean at the very edge of the range defined.
std::int64_t truncateToInt64(double value)
{
    constexpr double LIMIT = 9223372036854775808.0;  // 2^63
    if (!(value > -LIMIT)) return std::numeric_limits<std::int64_t>::min();
    if (!(value < LIMIT)) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

// Ends a query's run once its result has been read (or it failed). A
// statement left stepped keeps the connection's read transaction open: the
// database stays locked against other writers (another program, a second
// connection) and cannot be detached from, until its next reset.
class ReleaseAfterRead {
public:
    explicit ReleaseAfterRead(Sqlite3Statement& statement) : m_statement(statement) {}
    ~ReleaseAfterRead()
    {
        // Not through Sqlite3Statement::reset: a failed step's error was logged
        // at the step and would be logged again.
        sqlite3_reset(m_statement.handle());
    }
    ReleaseAfterRead(const ReleaseAfterRead&) = delete;
    ReleaseAfterRead& operator=(const ReleaseAfterRead&) = delete;

private:
    Sqlite3Statement& m_statement;
};

// Runs a single-row aggregate whose parameters were bound (bound false: a bind
// failed, and a NULL parameter would give a wrong figure). False (logged) on failure.
bool stepAggregate(Sqlite3Statement& statement, bool bound, const char* failureMessage)
{
    if (!bound || statement.step() == STEP_ERROR) {
        LOG(ERROR) << failureMessage;
        return false;
    }
    return true;
}

}  // namespace

RecordTable::RecordTable() = default;

RecordTable::~RecordTable()
{
    if (m_connector != nullptr) destroy();
}

Result RecordTable::create()
{
    LOG(INFO) << "RecordTable::create()";
    if (m_connector != nullptr) return RES_E_ALREADY_CREATED;
    CHECK(g_pConector != nullptr) << "the connector is created before the table";

    // IF NOT EXISTS: an existing table and its rows are left as they are.
    {
        auto createStatement = g_pConector->prepare(CREATE_SQL);
        if (!createStatement) {
            LOG(ERROR) << "Createクエリのprepareに失敗しました";
            return RES_E_FAIL;
        }
        // Finalised before the verdict: finalising repeats a failed step's message.
        const bool created = createStatement->step() != STEP_ERROR;
        createStatement.reset();
        if (!created) {
            LOG(ERROR) << "Createクエリの実行に失敗しました";
            return RES_E_FAIL;
        }
    }

    struct Query {
        const char* sql;
        const char* failureMessage;
        std::unique_ptr<Sqlite3Statement>* field;
    };
    const Query queries[] = {
        {INSERT_SQL, "Insertクエリのprepareに失敗しました", &m_insertStatement},
        {MEAN_SQL, "Meanクエリのprepareに失敗しました", &m_meanStatement},
        {VARIANCE_SQL, "Varianceクエリのprepareに失敗しました", &m_varianceStatement},
        {RANK_SQL, "Rankクエリのprepareに失敗しました", &m_rankStatement},
        {TOTAL_SQL, "Totalクエリのprepareに失敗しました", &m_totalStatement},
        {TOP_MANY_SQL, "TopManyクエリのprepareに失敗しました", &m_topManyStatement},
    };
    std::unique_ptr<Sqlite3Statement> prepared[std::size(queries)];
    for (std::size_t i = 0; i < std::size(queries); ++i) {
        prepared[i] = g_pConector->prepare(queries[i].sql);
        if (!prepared[i]) {
            LOG(ERROR) << queries[i].failureMessage;
            return RES_E_FAIL;  // the ones prepared so far go with `prepared`
        }
    }
    for (std::size_t i = 0; i < std::size(queries); ++i)
        *queries[i].field = std::move(prepared[i]);
    m_connector = g_pConector;
    return RES_OK;
}

Result RecordTable::destroy()
{
    LOG(INFO) << "RecordTable::destroy()";
    if (m_connector == nullptr) return RES_E_NOT_CREATED;
    m_insertStatement.reset();
    m_meanStatement.reset();
    m_varianceStatement.reset();
    m_rankStatement.reset();
    m_totalStatement.reset();
    m_topManyStatement.reset();
    m_connector = nullptr;
    return RES_OK;
}

bool RecordTable::insert(ScoreRecord& record)
{
    CHECK(m_connector != nullptr) << "insert before create";
    m_insertStatement->reset();
    // A score that failed to bind would be stored as NULL: count it as a failed save.
    if (!m_insertStatement->bindInt64(1, record.score) || m_insertStatement->step() == STEP_ERROR) {
        LOG(ERROR) << "step()に失敗しました";
        return false;
    }
    record.id = sqlite3_last_insert_rowid(m_insertStatement->connection());
    return true;
}

bool RecordTable::computeStats(const ScoreRecord& record, RecordStats& stats)
{
    CHECK(m_connector != nullptr) << "computeStats before create";
    // Counts and scores are read as 64-bit: scores are int64 and a 32-bit read would wrap them.
    // Each query is reset once its one row has been read.
    {
        m_rankStatement->reset();
        const ReleaseAfterRead release(*m_rankStatement);
        const bool rankBound = m_rankStatement->bindInt64(1, record.score);
        if (!stepAggregate(*m_rankStatement, rankBound, "RankStatementのstepに失敗しました")) return false;
        stats.rank = sqlite3_column_int64(m_rankStatement->handle(), 0) + 1;
    }
    {
        m_meanStatement->reset();
        const ReleaseAfterRead release(*m_meanStatement);
        if (!stepAggregate(*m_meanStatement, true, "MeanStatementのstepに失敗しました")) return false;
        stats.mean = sqlite3_column_double(m_meanStatement->handle(), 0);  // NULL (no rows) reads as 0.0
    }
    double variance = 0.0;
    {
        // Deviations are taken from the mean truncated toward zero.
        const std::int64_t truncatedMean = truncateToInt64(stats.mean);
        m_varianceStatement->reset();
        const ReleaseAfterRead release(*m_varianceStatement);
        const bool varianceBound =
            m_varianceStatement->bindInt64(1, truncatedMean) && m_varianceStatement->bindInt64(2, truncatedMean);
        if (!stepAggregate(*m_varianceStatement, varianceBound, "VarianceStatementのstepに失敗しました"))
            return false;
        variance = sqlite3_column_double(m_varianceStatement->handle(), 0);
    }
    {
        m_totalStatement->reset();
        const ReleaseAfterRead release(*m_totalStatement);
        if (!stepAggregate(*m_totalStatement, true, "TotalStatementのstepに失敗しました")) return false;
        stats.total = sqlite3_column_int64(m_totalStatement->handle(), 0);
    }

    const double sd = std::sqrt(variance);
    stats.standardScore =
        0.0001 <= sd ? (static_cast<double>(record.score) - stats.mean) * 10.0 / sd + 50.0 : 50.0;
    return true;
}

bool RecordTable::topMany(std::vector<RecordRow>& rows)
{
    CHECK(m_connector != nullptr) << "topMany before create";
    rows.clear();
    m_topManyStatement->reset();
    const ReleaseAfterRead release(*m_topManyStatement);
    if (!m_topManyStatement->bindInt(1, TOP_MANY_LIMIT)) {
        LOG(ERROR) << "TopManyStatementのstepに失敗しました";
        return false;
    }
    sqlite3_stmt* const statement = m_topManyStatement->handle();
    for (;;) {
        switch (m_topManyStatement->step()) {
            case STEP_DONE:
                return true;
            case STEP_ERROR:
                LOG(ERROR) << "TopManyStatementのstepに失敗しました";
                return false;
            case STEP_ROW: {
                // datetime() gives NULL for a time it cannot read; such a row shows no time.
                const unsigned char* insertAt = sqlite3_column_text(statement, 2);
                rows.push_back(RecordRow{sqlite3_column_int64(statement, 0),
                                         sqlite3_column_int64(statement, 1),
                                         insertAt != nullptr ? reinterpret_cast<const char*>(insertAt) : ""});
                break;
            }
        }
    }
}

bool saveRecord()
{
    ScoreRecord record = currentScoreRecord();
    if (g_pRecordTable == nullptr || !g_pRecordTable->insert(record)) {
        LOG(ERROR) << "レコードの保存に失敗しました";
        return false;
    }
    g_lastRecordId = record.id;
    return true;
}

bool setupRecords(const std::string& dbPath)
{
    CHECK(g_pConector == nullptr && g_pRecordTable == nullptr) << "records set up twice";
    g_pConector = new Sqlite3Conector();
    if (failed(g_pConector->open(dbPath.c_str()))) {
        LOG(ERROR) << "DBファイルのオープンに失敗しました";
        return false;
    }
    g_pRecordTable = new RecordTable();
    if (failed(g_pRecordTable->create())) {
        LOG(ERROR) << "テーブルの生成に失敗しました";
        return false;
    }
    return true;
}

void teardownRecords()
{
    // The statements go first: the connection refuses to close while any lives.
    if (g_pRecordTable != nullptr) {
        if (failed(g_pRecordTable->destroy())) LOG(ERROR) << "テーブルインスタンスの破棄に失敗しました";
        delete g_pRecordTable;
        g_pRecordTable = nullptr;
    }
    if (g_pConector != nullptr) {
        if (failed(g_pConector->close())) LOG(ERROR) << "DBコネクタの破棄に失敗しました";
        delete g_pConector;
        g_pConector = nullptr;
    }
}
