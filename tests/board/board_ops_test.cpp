// What an operator relies on: names told apart as a reader sees them, the
// senders' addresses kept only as keyed hashes, moderation on the SQLite
// store (what hidden games are left out of, the change mark, bans and their
// look-alikes, the audit), the upgrade of an older database, the metrics'
// counts and their text, and the verifiers' health.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "address_hash.h"
#include "board_metrics.h"
#include "moderation.h"
#include "name_skeleton.h"
#include "schema.h"
#include "score_store.h"
#include "sql_link.h"
#include "temp_dir.h"
#include "verifier_pool.h"

namespace {

// Makes a submission whose identity is the id alone: the same id gives the same game bytes, which
// the store takes for a duplicate whatever the name or score. Tests that need separate games must
// pass different ids.
NewScore game(const std::string& name, std::int64_t score, std::uint8_t id)
{
    NewScore n;
    n.row.name = name;
    n.row.score = score;
    n.row.updates = 600;
    n.row.platform = "linux-x86_64";
    n.row.build = "1.0.0";
    n.row.submittedAt = 1000 + id;
    n.game.assign(32, id);
    n.replay.assign(10, id);
    // One sender for all the games, so that their address hashes can be compared within a store.
    n.address = "192.0.2.7";
    return n;
}

// Stores a game that must be new and returns the id the store gave it. A failed insert is reported
// with the player's name but does not stop the test, since a fatal assertion cannot be used in a
// function that returns a value.
std::int64_t add(ScoreStore& store, const NewScore& n, std::int64_t* rank = nullptr)
{
    std::int64_t id = 0;
    std::int64_t r = 0;
    EXPECT_EQ(store.insert(n, id, r), ScoreStore::Insert::STORED) << n.row.name;
    if (rank) *rank = r;
    return id;
}

// The names on the public list in its own order, highest score first. One page of 100 holds every
// game these tests add, so a name missing here is hidden and not merely on a later page.
std::vector<std::string> shownNames(ScoreStore& store)
{
    std::vector<BoardRow> rows;
    EXPECT_TRUE(store.top(0, 100, rows));
    std::vector<std::string> names;
    for (const BoardRow& r : rows) names.push_back(r.name);
    return names;
}

// Keeps two outcomes apart: a query that fails is a test failure, while a replay that is not found
// is an ordinary false.
bool replayServed(ScoreStore& store, std::int64_t id)
{
    std::vector<std::uint8_t> bytes;
    bool found = false;
    EXPECT_TRUE(store.replay(id, bytes, found));
    return found;
}

// Starts from -1 so that a mark the store did not write is not mistaken for an untouched zero.
std::int64_t mark(ScoreStore& store)
{
    std::int64_t m = -1;
    EXPECT_TRUE(store.changeMark(m));
    return m;
}

// The first schema of the board, as boards before the upgrade made it.
constexpr const char* FIRST_SCHEMA =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE board_score (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, score INTEGER NOT NULL,"
    " updates INTEGER NOT NULL, platform TEXT NOT NULL, build TEXT NOT NULL, submitted_at INTEGER NOT NULL,"
    " game BLOB NOT NULL UNIQUE, replay BLOB NOT NULL);"
    "CREATE INDEX board_score_rank ON board_score (score DESC, id DESC);"
    "CREATE INDEX board_score_time ON board_score (submitted_at);"
    "INSERT INTO board_score (name, score, updates, platform, build, submitted_at, game, replay)"
    " VALUES ('Old Timer', 777, 600, 'windows-x86', '1.0.0', 500, x'01', x'02');";

// Runs SQL on a connection of its own, past the store, to prepare a database the store must then
// cope with. Opening creates the file if it is absent. The handle is closed on failure too,
// because SQLite usually hands one out even when opening fails, and closing null does nothing.
bool execute(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace

TEST(NameSkeleton, LookAlikesAndCasesShareOneOtherNamesDoNot)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Some literals are split before a final b: it is a hexadecimal digit, and the escape in front
    // of it would otherwise swallow it.
    const Case cases[] = {
        {"bob", "BOB", true},
        {"bob", "b0b", true},
        {"bob", "\xd0\x92\xd0\xbe" "b", true},           // Cyrillic В and о
        {"paypal", "\xd1\x80\xd0\xb0ypal", true},        // Cyrillic р and а
        {"Ann", "\xef\xbc\xa1nn", true},                 // fullwidth Ａ
        {"e\xcc\x81mile", "\xc3\xa9mile", true},         // decomposed and composed é
        {"Old Timer", "OLD TIMER", true},
        {"Ann", "Anne", false},
        {"bob", "rob", false},
        {"\xe3\x81\x93\xe3\x82\x8d", "\xe3\x81\x93\xe3\x81\xa8", false},  // ころ, こと
    };
    for (const Case& c : cases) {
        const std::string a = nameSkeleton(c.a);
        // Without this check two names that both failed to give a skeleton would compare equal and
        // pass as look-alikes.
        EXPECT_FALSE(a.empty()) << c.a;
        EXPECT_EQ(a == nameSkeleton(c.b), c.same) << c.a << " / " << c.b;
    }
    // The byte 0xff occurs nowhere in valid UTF-8, and an empty skeleton is how such a name is
    // reported.
    EXPECT_EQ(nameSkeleton("b\xff" "b"), "") << "not UTF-8";
}

TEST(AddressHash, KeyedShortAndNeverTheAddress)
{
    const std::string key = newAddressKey();
    ASSERT_EQ(key.size(), 64u);
    EXPECT_NE(newAddressKey(), key);
    const std::string h = hashAddress(key, "192.0.2.7");
    // The match covers the whole string, so a longer hash or one with capitals fails too.
    EXPECT_TRUE(std::regex_match(h, std::regex("[0-9a-f]{16}"))) << h;
    EXPECT_EQ(hashAddress(key, "192.0.2.7"), h);
    EXPECT_NE(hashAddress(key, "192.0.2.8"), h);
    EXPECT_NE(hashAddress(newAddressKey(), "192.0.2.7"), h) << "another store, another hash";
    // No address gives no hash, rather than a hash of the empty string that would make all unknown
    // senders look like one.
    EXPECT_EQ(hashAddress(key, ""), "");
}

// Follows one game through hiding, a second sending and unhiding, and checks the list, replays,
// ranks, change mark and audit along the way. The ids matter: Ann, Bob and Cat are added first to
// a new database and get 1, 2 and 3, which is why the messages speak of game 2.
TEST(Moderation, AHiddenGameLeavesTheListsTheRanksAndTheReplaysButStaysADuplicate)
{
    TempDir dir("board-moderation");
    std::string error;
    auto store = openSqliteStore(dir.path(), error);
    ASSERT_TRUE(store) << error;
    const std::int64_t ann = add(*store, game("Ann", 300, 1));
    const std::int64_t bob = add(*store, game("Bob", 200, 2));
    add(*store, game("Cat", 100, 3));
    const std::int64_t before = mark(*store);

    std::string outcome;
    EXPECT_EQ(setHidden(store->link(), bob, true, 5000, "kolo-board hide 2 (user test)", outcome), Moderation::DONE);
    EXPECT_EQ(outcome, "game 2 hidden");
    EXPECT_EQ(shownNames(*store), (std::vector<std::string>{"Ann", "Cat"}));
    EXPECT_FALSE(replayServed(*store, bob));
    EXPECT_TRUE(replayServed(*store, ann));
    bool exists = false;
    ASSERT_TRUE(store->hasGame(game("Bob", 200, 2).game, exists));
    EXPECT_TRUE(exists);
    std::int64_t id = 0;
    std::int64_t rank = 0;
    // The hidden row still holds its game bytes, so hiding does not let the same game be sent in
    // again.
    EXPECT_EQ(store->insert(game("Bob", 200, 2), id, rank), ScoreStore::Insert::DUPLICATE);
    add(*store, game("Dan", 150, 4), &rank);
    // Dan's 150 is below Ann's 300 and Bob's 200, but Bob is hidden: one shown game is ahead,
    // hence rank 2 and not 3.
    EXPECT_EQ(rank, 2) << "ranked among the games shown";
    // Read after both the hiding and Dan's insert, so that the refused commands below have a
    // settled value to be compared with.
    const std::int64_t after = mark(*store);
    EXPECT_GT(after, before);

    // Nothing to do changes nothing, the mark and the audit included.
    EXPECT_EQ(setHidden(store->link(), bob, true, 5001, "again", outcome), Moderation::ALREADY);
    EXPECT_EQ(setHidden(store->link(), 99, true, 5001, "none", outcome), Moderation::NOT_FOUND);
    EXPECT_EQ(outcome, "no game 99");
    EXPECT_EQ(mark(*store), after);

    EXPECT_EQ(setHidden(store->link(), bob, false, 5002, "kolo-board unhide 2 (user test)", outcome), Moderation::DONE);
    EXPECT_EQ(shownNames(*store), (std::vector<std::string>{"Ann", "Bob", "Dan", "Cat"}));
    EXPECT_TRUE(replayServed(*store, bob));
    // Unhiding has to move the mark as well, or whoever watches it would go on showing the list
    // without Bob.
    EXPECT_GT(mark(*store), after);

    std::vector<AuditEntry> audit;
    ASSERT_TRUE(auditTrail(store->link(), 10, audit));
    // Two entries, oldest first: the repeated hide and the one for game 99 changed nothing and
    // left no trace, and the inserts are not moderation.
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0].action, "hide");
    EXPECT_EQ(audit[0].target, "2");
    EXPECT_EQ(audit[0].at, 5000);
    EXPECT_EQ(audit[0].command, "kolo-board hide 2 (user test)");
    EXPECT_EQ(audit[1].action, "unhide");
    std::vector<ListedGame> recent;
    ASSERT_TRUE(recentGames(store->link(), 2, recent));
    ASSERT_EQ(recent.size(), 2u);
    // The listing runs the other way from the audit, newest first, so its two rows are Dan and
    // Cat.
    EXPECT_EQ(recent[0].name, "Dan");
    EXPECT_EQ(recent[0].addressHash.size(), 16u);
    // Equal hashes show an operator that both games came from one sender, without showing the
    // address.
    EXPECT_EQ(recent[0].addressHash, recent[1].addressHash);
}

// The server and the operator's command are separate connections to one database. The serving side
// must notice a change it did not make itself, or it would keep showing a game that was hidden
// elsewhere.
TEST(Moderation, AChangeByAnotherConnectionMovesTheMark)
{
    TempDir dir("board-mark");
    std::string error;
    auto serving = openSqliteStore(dir.path(), error);
    ASSERT_TRUE(serving) << error;
    const std::int64_t id = add(*serving, game("Ann", 300, 1));
    const std::int64_t before = mark(*serving);
    {
        // The command's store lives only in this block, so its connection is closed before the
        // serving one is asked again, as when a command has run and exited.
        auto command = openSqliteStore(dir.path(), error);
        ASSERT_TRUE(command) << error;
        std::string outcome;
        ASSERT_EQ(setHidden(command->link(), id, true, 1, "c", outcome), Moderation::DONE);
    }
    // Only a difference is required: the mark tells that something changed, not how much.
    EXPECT_NE(mark(*serving), before);
    EXPECT_TRUE(shownNames(*serving).empty());
}

// A ban works on the skeleton of the name, so it reaches other spellings already stored and those
// sent later. Lifting it must bring back just the games the ban hid, which means the store has to
// tell them from games hidden one by one.
TEST(Moderation, ABanHidesTheNameAndItsLookAlikesAndHoldsNewGamesBack)
{
    TempDir dir("board-ban");
    std::string error;
    auto store = openSqliteStore(dir.path(), error);
    ASSERT_TRUE(store) << error;
    add(*store, game("Bob", 300, 1));
    add(*store, game("B0B", 250, 2));
    // Matches the banned name too, but is hidden by its own command first, to see that the ban
    // neither counts it nor takes it over.
    const std::int64_t hiddenBefore = add(*store, game("b\xd0\xbe" "b", 220, 3));  // Cyrillic о
    add(*store, game("Ann", 200, 4));
    std::string outcome;
    ASSERT_EQ(setHidden(store->link(), hiddenBefore, true, 1, "c", outcome), Moderation::DONE);

    ASSERT_EQ(banName(store->link(), "bob", 2, "kolo-board ban-name bob (user test)", outcome), Moderation::DONE);
    // Bob and B0B are the two; the third look-alike was hidden before and is not counted.
    EXPECT_EQ(outcome, "\"bob\" banned, 2 games hidden");
    EXPECT_EQ(shownNames(*store), (std::vector<std::string>{"Ann"}));
    for (const char* name : {"bob", "BOB", "8ob", "\xd0\x92\xd0\xbe" "b"}) {
        bool banned = false;
        ASSERT_TRUE(store->nameBanned(name, banned));
        // The digit 8 is not folded into b, unlike 0 into o, so 8ob is the one name here that
        // stays free.
        EXPECT_EQ(banned, std::string(name) != "8ob") << name;
    }
    // A game of a banned name that reaches the store anyway (banned while it
    // was being played) goes in hidden.
    add(*store, game("BoB", 400, 5));
    EXPECT_EQ(shownNames(*store), (std::vector<std::string>{"Ann"}));
    // Another spelling of a banned name is the same ban, and the message gives the spelling it was
    // made under so that the operator can find it.
    EXPECT_EQ(banName(store->link(), "B0b", 3, "c", outcome), Moderation::ALREADY);
    EXPECT_EQ(outcome, "\"B0b\" is banned already (as \"bob\")");

    ASSERT_EQ(unbanName(store->link(), "BOB", 4, "c", outcome), Moderation::DONE);
    // The three are Bob and B0B, hidden by the ban, and BoB, which came in hidden while it stood.
    // The message has the ban's spelling although the command was typed as BOB.
    EXPECT_EQ(outcome, "the ban of \"bob\" lifted, 3 games shown again");
    // The game hidden on its own stays hidden.
    EXPECT_EQ(shownNames(*store), (std::vector<std::string>{"BoB", "Bob", "B0B", "Ann"}));
    EXPECT_EQ(unbanName(store->link(), "bob", 5, "c", outcome), Moderation::NOT_FOUND);
    std::vector<AuditEntry> audit;
    ASSERT_TRUE(auditTrail(store->link(), 10, audit));
    std::vector<std::string> actions;
    for (const AuditEntry& e : audit) actions.push_back(e.action + " " + e.target);
    // The audit keeps each target as it was typed, hence BOB in the last entry. The second ban and
    // the second lifting were refused and are absent.
    EXPECT_EQ(actions, (std::vector<std::string>{"hide 3", "ban-name bob", "unban-name BOB"}));
}

// Takes one database file through three openings: from the first schema, from the current one, and
// with a schema number set too high. The blocks close each store before the file is opened again
// or changed from outside.
TEST(Schema, AnOlderDatabaseIsUpgradedWithItsGamesAndANewerOneRefused)
{
    TempDir dir("board-upgrade");
    const std::string path = dir.path() + "/board.db";
    ASSERT_TRUE(execute(path, FIRST_SCHEMA));
    std::string error;
    {
        auto store = openSqliteStore(dir.path(), error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(shownNames(*store), (std::vector<std::string>{"Old Timer"}));
        SqlRows rows;
        ASSERT_TRUE(store->link().run("SELECT value FROM board_meta WHERE key = 'schema'", {}, &rows));
        // The first schema has no board_meta table, so finding the number here shows that opening
        // the store did the upgrade. Values come back as text, hence the conversion.
        EXPECT_EQ(rows, (SqlRows{{std::to_string(BOARD_SCHEMA)}}));
        std::vector<ListedGame> games;
        ASSERT_TRUE(recentGames(store->link(), 5, games));
        ASSERT_EQ(games.size(), 1u);
        EXPECT_EQ(games[0].addressHash, "") << "no sender was kept for it";
        // Its name got its key in the upgrade: a ban reaches it.
        std::string outcome;
        // Typed in capitals on purpose: only a skeleton filled in for the old row can match the
        // stored Old Timer.
        ASSERT_EQ(banName(store->link(), "OLD TIMER", 1, "c", outcome), Moderation::DONE);
        EXPECT_TRUE(shownNames(*store).empty());
        add(*store, game("New", 5, 9));
    }
    {
        // Opened again: nothing upgraded twice, nothing lost.
        auto store = openSqliteStore(dir.path(), error);
        ASSERT_TRUE(store) << error;
        // Old Timer is still missing, so the ban and the hiding it did were written to the file.
        EXPECT_EQ(shownNames(*store), (std::vector<std::string>{"New"}));
    }
    // Stands for any number above BOARD_SCHEMA; the test needs the real one to stay below 99.
    ASSERT_TRUE(execute(path, "UPDATE board_meta SET value = '99' WHERE key = 'schema'"));
    // Refusing means a null store with the reason in error, rather than working on tables whose
    // layout this program does not know.
    EXPECT_FALSE(openSqliteStore(dir.path(), error));
    EXPECT_NE(error.find("schema 99 of a newer kolo-board"), std::string::npos) << error;
}

namespace {

// The metrics' text as Prometheus reads it: each sample by its name and
// labels, and each family's declared type.
struct Scrape {
    // Keyed by the name followed by its labels in braces, in the order they were printed; a sample
    // without labels has the bare name.
    std::map<std::string, double> samples;
    std::map<std::string, std::string> types;
    std::vector<std::string> malformed;
};

// Reads the text line by line against two patterns, and sets aside whatever is neither a sample, a
// type nor a help line. An empty line counts as malformed too.
Scrape parseMetrics(const std::string& text)
{
    Scrape s;
    std::istringstream in(text);
    std::string line;
    // Group 1 is the name, group 3 the labels without their braces and group 5 the value. Names
    // are lower-case letters and underscores only, so a metric with a digit in its name would be
    // reported as malformed.
    const std::regex sample(R"(([a-z_]+)(\{([a-z_]+="[^"\\]*"(,[a-z_]+="[^"\\]*")*)\})? (-?[0-9.e+]+|\+Inf))");
    const std::regex type(R"(# TYPE ([a-z_]+) (counter|gauge|histogram))");
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, type)) {
            s.types[m[1]] = m[2];
        } else if (std::regex_match(line, m, sample)) {
            s.samples[m[1].str() + (m[3].matched ? "{" + m[3].str() + "}" : "")] = std::stod(m[5]);
        } else if (line.rfind("# HELP ", 0) != 0) {
            s.malformed.push_back(line);
        }
    }
    return s;
}

}  // namespace

// Feeds in a short list of events whose totals can be worked out by hand, renders once, and
// compares through parseMetrics.
TEST(BoardMetrics, AKnownSequenceCountedExactlyInPrometheusText)
{
    BoardMetrics metrics;
    // The last word is not a known verdict and must land under "other", so that arbitrary text
    // cannot create new label values.
    for (const char* verdict : {"accepted", "accepted", "duplicate", "rate-limited", "busy", "score-mismatch",
                                "no such word"}) {
        metrics.submission(verdict);
    }
    // Buckets are cumulative: 0.004 is in all of them, the two 0.3 join from 0.5 on, making 3, and
    // 100 is beyond 30 and appears only under +Inf, making 4.
    for (double seconds : {0.004, 0.3, 0.3, 100.0}) {
        metrics.verified(seconds);
    }
    metrics.answered(BoardMetrics::ROUTE_PAGE, 200);
    metrics.answered(BoardMetrics::ROUTE_PAGE, 200);
    metrics.answered(BoardMetrics::ROUTE_SEND, 201);
    metrics.answered(BoardMetrics::ROUTE_SEND, 429);
    metrics.answered(BoardMetrics::ROUTE_OTHER, 404);
    metrics.answered(BoardMetrics::ROUTE_REPLAY, 7000);  // not a status: counted as the 500 it becomes
    for (int i = 0; i < 3; ++i) metrics.connectionOpened();
    metrics.connectionClosed();
    metrics.connectionRefused();
    // The queue length and the number of verifiers are not counted by the metrics; the caller
    // supplies them at each rendering.
    BoardMetrics::Gauges gauges;
    gauges.queued = 5;
    gauges.verifiers = 2;

    const Scrape s = parseMetrics(metrics.render(gauges));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(s.malformed.empty()) << s.malformed.front();
    const std::map<std::string, double> want = {
        {"kolo_board_submissions_total{verdict=\"accepted\"}", 2},
        {"kolo_board_submissions_total{verdict=\"duplicate\"}", 1},
        {"kolo_board_submissions_total{verdict=\"rate-limited\"}", 1},
        {"kolo_board_submissions_total{verdict=\"busy\"}", 1},
        {"kolo_board_submissions_total{verdict=\"score-mismatch\"}", 1},
        {"kolo_board_submissions_total{verdict=\"other\"}", 1},
        {"kolo_board_submissions_total{verdict=\"damaged\"}", 0},
        {"kolo_board_verification_seconds_bucket{le=\"0.01\"}", 1},
        {"kolo_board_verification_seconds_bucket{le=\"0.25\"}", 1},
        {"kolo_board_verification_seconds_bucket{le=\"0.5\"}", 3},
        {"kolo_board_verification_seconds_bucket{le=\"30\"}", 3},
        {"kolo_board_verification_seconds_bucket{le=\"+Inf\"}", 4},
        {"kolo_board_verification_seconds_count", 4},
        {"kolo_board_verification_queue", 5},
        {"kolo_board_verifiers", 2},
        {"kolo_board_http_responses_total{method=\"GET\",route=\"/\",status=\"200\"}", 2},
        {"kolo_board_http_responses_total{method=\"POST\",route=\"/api/scores\",status=\"201\"}", 1},
        {"kolo_board_http_responses_total{method=\"POST\",route=\"/api/scores\",status=\"429\"}", 1},
        {"kolo_board_http_responses_total{method=\"\",route=\"other\",status=\"404\"}", 1},
        {"kolo_board_http_responses_total{method=\"GET\",route=\"/api/replays/{id}\",status=\"500\"}", 1},
        {"kolo_board_connections_open", 2},
        {"kolo_board_connections_refused_total", 1},
    };
    for (const auto& [name, value] : want) {
        const auto found = s.samples.find(name);
        // Fatal, because the next line reads through the iterator. The sample for "damaged" must
        // be present although it is zero.
        ASSERT_NE(found, s.samples.end()) << name;
        EXPECT_EQ(found->second, value) << name;
    }
    // The sum is a decimal printed as text, so it is compared within a tolerance, while the counts
    // are compared exactly.
    EXPECT_NEAR(s.samples.at("kolo_board_verification_seconds_sum"), 100.604, 1e-5);
    int answers = 0;
    for (const auto& [name, value] : s.samples) {
        answers += name.rfind("kolo_board_http_responses_total", 0) == 0 ? static_cast<int>(value) : 0;
    }
    // The six calls to answered give 2 + 1 + 1 + 1 + 1; adding up the whole family also catches a
    // count under a label the table does not list.
    EXPECT_EQ(answers, 6) << "no answer counted twice or left out";
    EXPECT_EQ(s.types.at("kolo_board_submissions_total"), "counter");
    EXPECT_EQ(s.types.at("kolo_board_verification_seconds"), "histogram");
    EXPECT_EQ(s.types.at("kolo_board_connections_open"), "gauge");
}

TEST(BoardMetrics, CountsFromManyThreadsAtOnceAreAllKept)
{
    BoardMetrics metrics;
    constexpr int THREADS = 4;
    constexpr int EACH = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The threads share metrics by reference, so all of them must be joined before it is
        // rendered or goes out of scope.
        threads.emplace_back([&] {
            for (int i = 0; i < EACH; ++i) {
                metrics.answered(BoardMetrics::ROUTE_PAGE, 200);
                metrics.submission("accepted");
                metrics.connectionOpened();
                metrics.connectionClosed();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    const Scrape s = parseMetrics(metrics.render({}));
    EXPECT_EQ(s.samples.at("kolo_board_http_responses_total{method=\"GET\",route=\"/\",status=\"200\"}"), THREADS * EACH);
    EXPECT_EQ(s.samples.at("kolo_board_submissions_total{verdict=\"accepted\"}"), THREADS * EACH);
    // Every opening is paired with a closing in the same thread, so a single lost update would
    // leave this off zero.
    EXPECT_EQ(s.samples.at("kolo_board_connections_open"), 0);
}

// The flag of aliveWorkers decides between counting only and also starting replacements. The test
// kills both idle workers and checks that plain counting reports the loss without repairing it.
TEST(VerifierPoolHealth, ADeadIdleWorkerIsCountedOutAndReplacedOnlyWhenAsked)
{
    ::signal(SIGPIPE, SIG_IGN);
    VerifierPool pool(KOLO_BOARD_PROGRAM, 2, 0, VerifyLimits{});
    ASSERT_TRUE(pool.start());
    EXPECT_EQ(pool.aliveWorkers(false), 2u);
    const std::vector<pid_t> first = pool.workerIds();
    for (pid_t pid : first) {
        // A pid of 0 or below would make kill signal a whole process group or more, the test
        // itself included.
        ASSERT_GT(pid, 0) << "a worker not started: nothing to signal";
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
    }
    // Dead once the kernel has made them zombies (at most 10 s).
    std::size_t alive = 2;
    // kill returns before the process is gone, so the count is polled, 200 times at 50 ms, instead
    // of read once.
    for (int i = 0; i < 200 && alive > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        alive = pool.aliveWorkers(false);
    }
    EXPECT_EQ(alive, 0u) << "the killed workers still counted alive after 10 s";
    EXPECT_EQ(pool.aliveWorkers(false), 0u) << "counting replaced none";
    // This call returns the number it found before replacing, so the new workers show up only in
    // the next count.
    EXPECT_EQ(pool.aliveWorkers(true), 0u) << "the check that replaces them still saw them dead";
    EXPECT_EQ(pool.aliveWorkers(false), 2u);
    for (pid_t pid : pool.workerIds()) {
        // Each new pid is compared with both old ones, as no order of the replacements is assumed.
        EXPECT_TRUE(pid != first[0] && pid != first[1]) << pid;
    }
}
