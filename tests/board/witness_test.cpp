// Names that belong to a player and attempts witnessed by the board: the claim
// rule over a store, the keys the board keeps of them, the signed attempts and
// the timing of a game from its start to its over (a clock of the test's).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "attempts.h"
#include "name_claim.h"
#include "name_skeleton.h"
#include "player_name.h"
#include "temp_dir.h"
#include "witness_store.h"

namespace {

// Claims in memory, with a hook that lets another game claim a name between
// a submission's check and its claim.
class MemoryClaims : public ClaimStore {
public:
    // Failure and absence are kept apart: the return value says whether the store worked, here
    // true in every case, and `found` says whether the skeleton is claimed. `keyHash` is written
    // only on a hit, so on a miss the caller's vector keeps what it held.
    bool findClaim(const std::string& skeleton, std::vector<std::uint8_t>& keyHash, bool& found) override
    {
        auto i = claims.find(skeleton);
        found = i != claims.end();
        if (found) keyHash = i->second;
        return true;
    }
    // Works as an atomic insert-if-absent: `emplace` leaves an existing entry alone, so the first
    // claim of a skeleton stands and a later one learns from `added` that it lost. The name as
    // written and the time are not kept, since no test reads them back from here.
    bool addClaim(const std::string& skeleton, const std::string&, const std::vector<std::uint8_t>& keyHash,
                  std::int64_t, bool& added) override
    {
        // Runs at the last moment before the insert, when a caller has already looked the name up.
        // Cleared after one call, so a later claim in the same test is not disturbed again.
        if (beforeAdd) {
            beforeAdd();
            beforeAdd = nullptr;
        }
        added = claims.emplace(skeleton, keyHash).second;
        return true;
    }
    // A non-empty hash must match the held one, so a caller can only take back its own claim. An
    // empty hash removes the claim whoever holds it.
    bool removeClaim(const std::string& skeleton, const std::vector<std::uint8_t>& keyHash, bool& removed) override
    {
        auto i = claims.find(skeleton);
        // The end check has to come first, since `i` may only be dereferenced when an entry was
        // found.
        removed = i != claims.end() && (keyHash.empty() || i->second == keyHash);
        if (removed) claims.erase(i);
        return true;
    }
    // Keyed by skeleton, not by name, so two spellings that look alike meet in one entry. The
    // value is the hash of the claimant's key.
    std::map<std::string, std::vector<std::uint8_t>> claims;
    std::function<void()> beforeAdd;
};

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A refused name
// therefore marks the test failed, but the test goes on with whatever `name` holds.
std::string normal(const std::string& raw)
{
    std::string name;
    std::string why;
    EXPECT_TRUE(normalisePlayerName(raw, name, why)) << raw << ": " << why;
    return name;
}

// A file that cannot be opened reads as an empty string, so a caller that needs content has to
// check for it.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NameClaim, LookAlikeSpellingsShareASkeleton)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Momo", "\xd0\x9como", true},                 // a Cyrillic М
        {"paypal", "p\xd0\xb0yp\xd0\xb0l", true},      // Cyrillic а twice
        {"Bob", "b0b", true},                          // 0 looks like O
        {"Bob", "BOB", true},
        {"\xe3\x83\xa2\xe3\x83\xa2", "\xe3\x83\xa2\xe3\x83\xa2", true},  // モモ
        {"Momo", "Nomo", false},
        {"\xe3\x83\xa2\xe3\x83\xa2", "\xe3\x83\xa2\xe3\x83\xa9", false},  // モモ, モラ
    };
    for (const Case& c : cases) {
        const std::string a = nameSkeleton(c.a);
        const std::string b = nameSkeleton(c.b);
        // Without this, a skeleton function that gave an empty string for both names would pass
        // the rows expecting a match.
        EXPECT_FALSE(a.empty());
        EXPECT_EQ(a == b, c.same) << c.a << " / " << c.b;
    }
}

TEST(NameClaim, KeysAreRandomHexAndKeptAsTheirHash)
{
    const std::string a = newPlayerKey();
    const std::string b = newPlayerKey();
    // Each hex digit carries 4 bits, so 32 digits make the 128.
    EXPECT_EQ(a.size(), 32u);  // 128 bits
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
    // The same figure as the key's length but another unit: 32 bytes of hash, against 32
    // characters of key.
    EXPECT_EQ(playerKeyHash(a).size(), 32u);
    EXPECT_TRUE(sameKeyHash(playerKeyHash(a), playerKeyHash(a)));
    EXPECT_FALSE(sameKeyHash(playerKeyHash(a), playerKeyHash(b)));
    // Two empty hashes are equal as vectors and still must not match, or a missing hash would pass
    // for the owner's.
    EXPECT_FALSE(sameKeyHash({}, {}));
}

TEST(NameClaim, TheFirstGameClaimsAndLaterOnesNeedItsKey)
{
    MemoryClaims store;
    NameClaims claims(store);
    const std::string emma = normal("Bob");
    const std::string lookAlike = normal("b0b");  // its 0 reads as O

    // Unclaimed (a name with games from before claims, too) until a game claims it.
    EXPECT_EQ(claims.allowed(emma, ""), NameClaims::Verdict::FREE);
    std::string key;
    // FREE from `claim` means the name was unclaimed and now belongs to this caller, whose new key
    // comes back in `key`. From `allowed` the same verdict changes nothing in the store.
    EXPECT_EQ(claims.claim(emma, "", 100, key), NameClaims::Verdict::FREE);
    ASSERT_EQ(key.size(), 32u);
    // The store holds the hash, never the key.
    ASSERT_EQ(store.claims.size(), 1u);
    // A reference into the map's entry, good only until the release further down erases it.
    const std::vector<std::uint8_t>& held = store.claims.begin()->second;
    EXPECT_EQ(std::string(held.begin(), held.end()).find(key), std::string::npos);

    struct Case {
        const std::string& name;
        std::string key;
        NameClaims::Verdict expected;
    };
    const Case cases[] = {
        {emma, "", NameClaims::Verdict::REFUSED},
        {emma, newPlayerKey(), NameClaims::Verdict::REFUSED},
        {emma, key.substr(1), NameClaims::Verdict::REFUSED},
        {emma, key, NameClaims::Verdict::OWNED},
        {lookAlike, "", NameClaims::Verdict::REFUSED},
        {lookAlike, key, NameClaims::Verdict::OWNED},
    };
    // `allowed` and `claim` must agree on each row. Claiming a name that is already held, with the
    // right key or a wrong one, issues nothing, so the rows do not affect each other.
    for (const Case& c : cases) {
        EXPECT_EQ(claims.allowed(c.name, c.key), c.expected) << c.name << " with key \"" << c.key.size() << "\"";
        std::string again;
        EXPECT_EQ(claims.claim(c.name, c.key, 200, again), c.expected);
        EXPECT_TRUE(again.empty()) << "a claimed name gives no new key";
    }

    // The operator's release: the next game claims it afresh.
    bool removed = false;
    // Released under the other spelling on purpose: both names share one entry, so the second
    // release finds nothing. That still returns true, because the store worked, and only `removed`
    // turns false.
    ASSERT_TRUE(claims.release(lookAlike, removed));
    EXPECT_TRUE(removed);
    ASSERT_TRUE(claims.release(emma, removed));
    EXPECT_FALSE(removed);
    std::string second;
    // The old key is offered again, but the release ended its hold: the name counts as free and a
    // different key is issued.
    EXPECT_EQ(claims.claim(emma, key, 300, second), NameClaims::Verdict::FREE);
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, key);
}

TEST(NameClaim, AClaimMadeMeanwhileWinsAndAnUnstoredGameGivesItsClaimBack)
{
    MemoryClaims store;
    NameClaims claims(store);
    const std::string name = normal("Bob");
    ASSERT_EQ(claims.allowed(name, ""), NameClaims::Verdict::FREE);
    // Another game under a look-alike name is claimed between the check and this claim.
    std::string theirs;
    // Set after the `allowed` above, so it goes off inside the next `addClaim`, just before the
    // insert. The insert then finds the skeleton taken, and `claim` has to turn that into REFUSED
    // with no key handed out.
    store.beforeAdd = [&] { store.claims[nameSkeleton(name)] = playerKeyHash("their key"); };
    EXPECT_EQ(claims.claim(name, "", 1, theirs), NameClaims::Verdict::REFUSED);
    EXPECT_TRUE(theirs.empty());

    // A claim undone only removes its own key's.
    claims.undoClaim(name, newPlayerKey());
    // The entry left is the one the hook wrote; the random key given to `undoClaim` does not hash
    // to it.
    EXPECT_EQ(store.claims.size(), 1u);
    // Emptied by hand so that the next claim starts free. The hook was cleared by its first run
    // and does not fire again.
    store.claims.clear();
    std::string key;
    ASSERT_EQ(claims.claim(name, "", 2, key), NameClaims::Verdict::FREE);
    claims.undoClaim(name, key);
    EXPECT_TRUE(store.claims.empty());
}

TEST(WitnessStore, ClaimsAndTheSecretLastAndTheKeyIsNowhereInTheFile)
{
    TempDir dir("board-witness");
    std::string error;
    std::string key;
    std::vector<std::uint8_t> secret;
    {
        auto store = openSqliteWitness(dir.path(), error);
        ASSERT_TRUE(store) << error;
        auto second = openSqliteWitness(dir.path(), error);  // another board's connection
        ASSERT_TRUE(second) << error;
        // The first store settles the secret and the second must read that one, not make its own;
        // otherwise two boards on one database could not check each other's nonces.
        ASSERT_TRUE(store->signingSecret(secret));
        std::vector<std::uint8_t> same;
        ASSERT_TRUE(second->signingSecret(same));
        EXPECT_EQ(secret.size(), 32u);
        EXPECT_EQ(same, secret);
        NameClaims claims(*store);
        ASSERT_EQ(claims.claim(normal("Bob"), "", 5, key), NameClaims::Verdict::FREE);
        NameClaims others(*second);
        std::string none;
        // The refusal crosses connections: "b0b" has the skeleton of "Bob", which the first store
        // claimed in the shared database.
        EXPECT_EQ(others.claim(normal("b0b"), "", 6, none), NameClaims::Verdict::REFUSED);
    }
    // The handles of the block above are out of scope here, so the secret and the claim have to
    // come back through a newly opened store. Only the test's own copies of `key` and `secret`
    // outlive the block.
    auto store = openSqliteWitness(dir.path(), error);
    ASSERT_TRUE(store) << error;
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(store->signingSecret(again));
    EXPECT_EQ(again, secret);
    NameClaims claims(*store);
    EXPECT_EQ(claims.allowed(normal("Bob"), key), NameClaims::Verdict::OWNED);
    EXPECT_EQ(claims.allowed(normal("Bob"), ""), NameClaims::Verdict::REFUSED);
    std::string bytes;
    // In SQLite's write-ahead mode recent changes can still sit in the -wal file, so searching the
    // database alone could miss them. If there is no such file it adds nothing.
    for (const char* file : {"/board.db", "/board.db-wal"}) {
        bytes += readAll(dir.path() + file);
    }
    // Guards the search after it, which would also succeed on no bytes at all.
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(key), std::string::npos);
}

TEST(WitnessStore, AReleaseGoesIntoTheAuditWhereTheDatabaseHasOne)
{
    TempDir dir("board-audit");
    std::string error;
    auto store = openSqliteWitness(dir.path(), error);
    ASSERT_TRUE(store) << error;
    // Starts as true so that the false expected below must have been written by `audit`. The call
    // itself succeeds: a database without the table is no error.
    bool kept = true;
    ASSERT_TRUE(store->audit(100, "release-name", "Bob", "released", "kolo-board release-name Bob", kept));
    EXPECT_FALSE(kept) << "no audit table, nothing written";

    // The table as the board's schema makes it.
    sqlite3* db = nullptr;
    // A separate plain connection adds the table while `store` stays open, so the same store must
    // notice it at its next `audit`.
    ASSERT_EQ(sqlite3_open((dir.path() + "/board.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE board_audit (id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL,"
                           " action TEXT NOT NULL, target TEXT NOT NULL, outcome TEXT NOT NULL, command TEXT NOT NULL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_TRUE(store->audit(200, "release-name", "Bob", "released", "kolo-board release-name Bob (user x)", kept));
    EXPECT_TRUE(kept);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT at, action, target, command FROM board_audit", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(q, 0), 200);
    // The text pointers belong to the statement and hold only until the next step or finalize, so
    // they are compared at once.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)), "release-name");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)), "Bob");
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 3)), "kolo-board release-name Bob (user x)");
    EXPECT_EQ(sqlite3_step(q), SQLITE_DONE);
    // The statement goes first: `sqlite3_close` refuses to close a connection that still has an
    // unfinalized one.
    sqlite3_finalize(q);
    sqlite3_close(db);
}

// The board's clock, in milliseconds, moved by the test.
struct TestClock {
    std::int64_t ms = 1000000;
    // The returned function holds a pointer to this object, so a change of `ms` is seen at once.
    // The TestClock must outlive the Attempts using it, which the tests ensure by declaring it
    // first.
    Attempts::Clock clock()
    {
        return [this] { return ms; };
    }
};

// At 60 updates a second this is 60000 ms of play.
constexpr std::uint32_t MINUTE = 3600;  // updates

// The default digest is the one the tests report to `over`, so `game(MINUTE)` is the reported game
// and another digest stands for a different one. The middle value is the same throughout.
ReplaySummary game(std::uint32_t updates, std::uint64_t digest = 0xfeed)
{
    return ReplaySummary{updates, 1234, digest};
}

TEST(Attempts, TheTimeFromStartToOverMustBeTheGamesLength)
{
    struct Case {
        std::int64_t wallMs;
        std::uint32_t updates;
        Attempts::Witness expected;
    };
    // The limits are inclusive. For 3600 updates, 60000 ms, the least is 58800 - 1000 = 57800 and
    // the most 61800 + 5000 = 66800. For an hour they are 3527000 and 3713000. For 10 updates,
    // about 167 ms, the least falls below zero, so even 0 ms passes, while 6000 is past the most,
    // about 5172.
    const Case cases[] = {
        {60000, MINUTE, Attempts::Witness::WITNESSED},
        {57800, MINUTE, Attempts::Witness::WITNESSED},   // 2 % fast, the start answered a second late
        {57799, MINUTE, Attempts::Witness::TOO_QUICK},
        {30000, MINUTE, Attempts::Witness::TOO_QUICK},   // the game sped up twice
        {66800, MINUTE, Attempts::Witness::WITNESSED},   // 3 % and 5 s behind
        {66801, MINUTE, Attempts::Witness::SLOWED},
        {120000, MINUTE, Attempts::Witness::SLOWED},     // played at half speed
        {300, 10, Attempts::Witness::WITNESSED},
        {6000, 10, Attempts::Witness::SLOWED},
        {0, 10, Attempts::Witness::WITNESSED},
        {3713000, 216000, Attempts::Witness::WITNESSED},  // an hour
        {3527000, 216000, Attempts::Witness::WITNESSED},
        {3526999, 216000, Attempts::Witness::TOO_QUICK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Attempts::timing(c.wallMs, c.updates), c.expected) << c.wallMs << " ms for " << c.updates;
    }
}

TEST(Attempts, AGamePlayedLiveIsWitnessedOnce)
{
    TestClock t;
    AttemptMemory book;
    Attempts attempts(std::vector<std::uint8_t>(32, 7), AttemptLimits{}, book, t.clock());
    std::string id;
    std::string nonce;
    int wait = 0;
    ASSERT_EQ(attempts.begin("198.51.100.1", id, nonce, wait), Attempts::Begin::STARTED);
    EXPECT_LE(nonce.size(), ATTEMPT_NONCE_MAX);
    // `rfind` with position 0 tests only the start of the string: the nonce opens with the
    // attempt's id and a dot.
    EXPECT_EQ(nonce.rfind(id + ".", 0), 0u);
    std::string detail;
    // Not yet over: a game sent now is taken, not witnessed.
    EXPECT_EQ(attempts.judge(nonce, game(MINUTE), detail), Attempts::Witness::UNWITNESSED);
    // 61 s lies within the 57.8 to 66.8 s allowed for a game of one minute.
    t.ms += 61000;
    EXPECT_EQ(attempts.over(id, 0xfeed), Attempts::Over::NOTED);
    // The first report stands: the second digest is answered with AGAIN and dropped, as the
    // judgements below show by still matching 0xfeed and not 0xbeef.
    EXPECT_EQ(attempts.over(id, 0xbeef), Attempts::Over::AGAIN);
    EXPECT_EQ(attempts.over("0000000000000000", 0xfeed), Attempts::Over::UNKNOWN);

    EXPECT_EQ(attempts.judge(nonce, game(MINUTE), detail), Attempts::Witness::WITNESSED);
    EXPECT_EQ(attempts.judge(nonce, game(MINUTE, 0xbeef), detail), Attempts::Witness::OTHER_GAME);
    // The same 61 s against other lengths: 1800 updates allow at most 30900 + 5000 = 35900 ms, so
    // this is too slow, and 7200 need at least 117600 - 1000 = 116600 ms, so the longer game is
    // too quick.
    EXPECT_EQ(attempts.judge(nonce, game(MINUTE / 2), detail), Attempts::Witness::SLOWED);
    EXPECT_NE(detail.find("61.0 s"), std::string::npos) << detail;
    EXPECT_EQ(attempts.judge(nonce, game(2 * MINUTE), detail), Attempts::Witness::TOO_QUICK);
    // Judging spends nothing, which is why the nonce could be judged repeatedly above. Only this
    // call marks it as used.
    attempts.used(nonce);
    EXPECT_EQ(attempts.judge(nonce, game(MINUTE), detail), Attempts::Witness::REUSED);
    EXPECT_EQ(attempts.judge("", game(MINUTE), detail), Attempts::Witness::NONE);
}

TEST(Attempts, ANonceNotSignedByThisBoardOrForgottenWitnessesNothing)
{
    TestClock t;
    AttemptLimits limits;
    AttemptMemory book;
    AttemptMemory otherBook;
    // The two boards differ in their secret and in their book, and share the clock.
    Attempts attempts(std::vector<std::uint8_t>(32, 7), limits, book, t.clock());
    Attempts other(std::vector<std::uint8_t>(32, 8), limits, otherBook, t.clock());
    std::string id;
    std::string nonce;
    std::string otherId;
    std::string otherNonce;
    int wait = 0;
    ASSERT_EQ(attempts.begin("198.51.100.1", id, nonce, wait), Attempts::Begin::STARTED);
    ASSERT_EQ(other.begin("198.51.100.1", otherId, otherNonce, wait), Attempts::Begin::STARTED);
    t.ms += 60000;
    ASSERT_EQ(attempts.over(id, 0xfeed), Attempts::Over::NOTED);
    std::string detail;
    // Shows the untouched nonce is good, so each refusal below comes from the change made to it.
    ASSERT_EQ(attempts.judge(nonce, game(MINUTE), detail), Attempts::Witness::WITNESSED);

    std::string changedStart = nonce;
    // The index is the first character after the id and its dot. Flipping the lowest bit changes
    // any character, '0' to '1' for example, and keeps a digit a digit.
    changedStart[id.size() + 1] ^= 1;  // a start a second earlier or later, say
    std::string changedMac = nonce;
    // Picks a digit that differs from the present one, so the copy cannot end up equal to the
    // original.
    changedMac.back() = changedMac.back() == '0' ? '1' : '0';
    const std::string forged[] = {
        otherNonce,               // another board's
        changedStart,             // the start changed
        changedMac,               // the signature changed
        nonce.substr(0, 40),      // cut
        nonce + "0",              // longer
        "not a nonce",
        std::string(200, 'a'),
    };
    for (const std::string& n : forged) {
        EXPECT_EQ(attempts.judge(n, game(MINUTE), detail), Attempts::Witness::UNWITNESSED) << n;
    }
    // Forgotten after its lifetime: its game is taken as any other.
    t.ms += limits.lifetimeMs;
    // No `begin` has run on this board since, so the age must be applied when the attempt is
    // looked up, not only when old ones are cleared away.
    EXPECT_EQ(attempts.judge(nonce, game(MINUTE), detail), Attempts::Witness::UNWITNESSED);
    EXPECT_EQ(attempts.over(id, 0xfeed), Attempts::Over::UNKNOWN);
}

TEST(Attempts, BoundedPerAddressAndInAll)
{
    TestClock t;
    AttemptLimits limits;
    limits.perMinute = 3;
    limits.maxOpen = 5;
    AttemptMemory book;
    Attempts attempts(std::vector<std::uint8_t>(32, 7), limits, book, t.clock());
    std::string id;
    std::string nonce;
    int wait = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(attempts.begin("198.51.100.1", id, nonce, wait), Attempts::Begin::STARTED) << i;
    }
    EXPECT_EQ(attempts.begin("198.51.100.1", id, nonce, wait), Attempts::Begin::LIMITED);
    // Three a minute is one every 20 s, and the clock has not moved since the first start.
    EXPECT_EQ(wait, 20);
    EXPECT_EQ(attempts.begin("198.51.100.2", id, nonce, wait), Attempts::Begin::STARTED);
    // The fifth open attempt, 3 + 2. The LIMITED one took no place, or this would already be FULL.
    EXPECT_EQ(attempts.begin("198.51.100.2", id, nonce, wait), Attempts::Begin::STARTED);
    // An address with no attempts of its own, so only the total of 5 can stop it.
    EXPECT_EQ(attempts.begin("198.51.100.3", id, nonce, wait), Attempts::Begin::FULL);
    // Room again once the old ones are forgotten.
    t.ms += limits.lifetimeMs + 1;
    EXPECT_EQ(attempts.begin("198.51.100.3", id, nonce, wait), Attempts::Begin::STARTED);
}

TEST(Attempts, BoardsOnOneDatabaseShareThem)
{
    TempDir dir("board-attempts");
    std::string error;
    auto a = openSqliteWitness(dir.path(), error);
    auto b = openSqliteWitness(dir.path(), error);
    ASSERT_TRUE(a && b) << error;
    std::vector<std::uint8_t> secret;
    std::vector<std::uint8_t> same;
    ASSERT_TRUE(a->signingSecret(secret) && b->signingSecret(same));
    TestClock t;
    Attempts first(secret, AttemptLimits{}, *a, t.clock());
    Attempts second(same, AttemptLimits{}, *b, t.clock());
    std::string id;
    std::string nonce;
    int wait = 0;
    ASSERT_EQ(first.begin("198.51.100.1", id, nonce, wait), Attempts::Begin::STARTED);
    t.ms += 60500;
    // The second board never saw this attempt begin; it finds the id through the shared database.
    ASSERT_EQ(second.over(id, 0xfeed), Attempts::Over::NOTED);
    EXPECT_EQ(first.over(id, 0xfeed), Attempts::Over::AGAIN);
    std::string detail;
    EXPECT_EQ(second.judge(nonce, game(MINUTE), detail), Attempts::Witness::WITNESSED);
    EXPECT_EQ(first.judge(nonce, game(MINUTE, 0xbeef), detail), Attempts::Witness::OTHER_GAME);
    first.used(nonce);
    EXPECT_EQ(second.judge(nonce, game(MINUTE), detail), Attempts::Witness::REUSED);
    // Forgotten by all once old: the next attempt begun clears them away.
    t.ms += AttemptLimits{}.lifetimeMs + 1;
    // Copied because the next `begin` writes the new attempt into `id` and `nonce`.
    const std::string oldId = id;
    const std::string oldNonce = nonce;
    ASSERT_EQ(second.begin("198.51.100.1", id, nonce, wait), Attempts::Begin::STARTED);
    Attempt attempt;
    bool found = false;
    // Looked up through the other board's store: the attempt begun by `second` is there and the
    // old one is gone. `find` returns true both times, as a missing row is no failure.
    ASSERT_TRUE(a->find(id, attempt, found));
    EXPECT_TRUE(found);
    ASSERT_TRUE(a->find(oldId, attempt, found));
    EXPECT_FALSE(found);
    // UNWITNESSED and no longer REUSED: the mark of use went away with the attempt.
    EXPECT_EQ(first.judge(oldNonce, game(MINUTE), detail), Attempts::Witness::UNWITNESSED);
}

}  // namespace
