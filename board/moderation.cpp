/*
 * Lists games and the audit trail, and carries out the operator's changes: hiding a game, banning
 * a name and undoing either. Each change opens a transaction, reads the present state, and leaves
 * through unchanged (rolled back) or audited (entry written, then committed). The hidden column
 * ties them together: NULL is a shown game, 'hide' one hidden by hand, 'ban-name' one hidden by a
 * ban.
 */
#include "moderation.h"

#include <cstdlib>

#include "name_skeleton.h"

namespace {

// Text without leading digits gives 0, with no error.
std::int64_t number(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Ends a change: its audit entry, then the commit.
Moderation audited(SqlLink& db, std::int64_t now, const char* action, const std::string& target,
                   const std::string& outcome, const std::string& command)
{
    // The entry shares the change's transaction, so neither is stored without the other. The
    // caller has set its outcome text by now, so on FAILED that text describes a change that was
    // undone.
    if (!db.run("INSERT INTO board_audit (at, action, target, outcome, command) VALUES ($1, $2, $3, $4, $5)",
                {std::to_string(now), action, target, outcome, command}) ||
        !db.commit()) {
        db.rollback();
        return Moderation::FAILED;
    }
    return Moderation::DONE;
}

// Ends a transaction that changed nothing.
Moderation unchanged(SqlLink& db, Moderation why)
{
    // Ends the transaction even when only a SELECT ran, so that none stays open on the link.
    db.rollback();
    return why;
}

// 1 gives "1 game"; 0 and 2 give "0 games" and "2 games".
std::string plural(std::int64_t n, const char* what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// A listing's query, $1 the number of rows.
bool listing(SqlLink& db, const char* sql, int limit, SqlRows& rows)
{
    return db.run(sql, {std::to_string(limit)}, &rows);
}

// Begins a change of the ban of `key`: the name it was banned as (empty when
// none) in `bannedAs`. False when the store fails (and nothing is begun).
bool beginBan(SqlLink& db, const std::string& key, std::string& bannedAs)
{
    SqlRows rows;
    // An empty key is refused before begin, so a false return never leaves a transaction to end.
    if (key.empty() || !db.begin()) {
        return false;
    }
    if (!db.run("SELECT name FROM board_banned_name WHERE name_key = $1", {key}, &rows)) {
        db.rollback();
        return false;
    }
    bannedAs = rows.empty() ? std::string() : rows[0][0];
    return true;
}

}  // namespace

bool recentGames(SqlLink& db, int limit, std::vector<ListedGame>& games)
{
    SqlRows rows;
    if (!listing(db,
                 "SELECT id, name, score, platform, coalesce(address_hash, ''), submitted_at, coalesce(hidden, '')"
                 " FROM board_score ORDER BY submitted_at DESC, id DESC LIMIT CAST($1 AS INTEGER)",
                 limit, rows)) {
        return false;
    }
    // Cleared only once the query has succeeded: a failure leaves the caller's list as it was. The
    // fields below follow the order of the SELECT's columns.
    games.clear();
    for (const auto& r : rows) {
        games.push_back({number(r[0]), r[1], number(r[2]), r[3], r[4], number(r[5]), r[6]});
    }
    return true;
}

Moderation setHidden(SqlLink& db, std::int64_t id, bool hide, std::int64_t now, const std::string& command,
                     std::string& outcome)
{
    const std::string game = std::to_string(id);
    SqlRows rows;
    if (!db.begin()) {
        return Moderation::FAILED;
    }
    if (!db.run("SELECT coalesce(hidden, '') FROM board_score WHERE id = $1", {game}, &rows)) {
        return unchanged(db, Moderation::FAILED);
    }
    if (rows.empty()) {
        outcome = "no game " + game;
        return unchanged(db, Moderation::NOT_FOUND);
    }
    const std::string was = rows[0][0];
    // True when the game is already as asked: hiding one marked 'ban-name' compares true with
    // true, unhiding one with no mark false with false. A game hidden by a ban thus keeps its mark
    // when hidden again by hand.
    if (hide == !was.empty()) {
        outcome = hide ? "game " + game + " is hidden already (" + was + ")" : "game " + game + " is not hidden";
        return unchanged(db, Moderation::ALREADY);
    }
    if (!db.run(hide ? "UPDATE board_score SET hidden = 'hide' WHERE id = $1"
                     : "UPDATE board_score SET hidden = NULL WHERE id = $1",
                {game})) {
        return unchanged(db, Moderation::FAILED);
    }
    outcome = hide ? "game " + game + " hidden" : "game " + game + " shown again (was hidden by " + was + ")";
    return audited(db, now, hide ? "hide" : "unhide", game, outcome, command);
}

Moderation banName(SqlLink& db, const std::string& name, std::int64_t now, const std::string& command,
                   std::string& outcome)
{
    const std::string key = nameSkeleton(name);
    std::string bannedAs;
    if (!beginBan(db, key, bannedAs)) {
        return Moderation::FAILED;
    }
    if (!bannedAs.empty()) {
        outcome = "\"" + name + "\" is banned already (as \"" + bannedAs + "\")";
        return unchanged(db, Moderation::ALREADY);
    }
    std::int64_t hidden = 0;
    // Games are matched by key, so names with the same skeleton share one ban. Those already
    // hidden keep their mark and are not counted: of 5 games with 2 marked 'hide', the outcome
    // says 3 hidden.
    if (!db.run("INSERT INTO board_banned_name (name_key, name, banned_at) VALUES ($1, $2, $3)",
                {key, name, std::to_string(now)}) ||
        !db.run("UPDATE board_score SET hidden = 'ban-name' WHERE name_key = $1 AND hidden IS NULL", {key}, nullptr,
                &hidden)) {
        return unchanged(db, Moderation::FAILED);
    }
    outcome = "\"" + name + "\" banned, " + plural(hidden, "game") + " hidden";
    return audited(db, now, "ban-name", name, outcome, command);
}

Moderation unbanName(SqlLink& db, const std::string& name, std::int64_t now, const std::string& command,
                     std::string& outcome)
{
    const std::string key = nameSkeleton(name);
    std::string bannedAs;
    if (!beginBan(db, key, bannedAs)) {
        return Moderation::FAILED;
    }
    if (bannedAs.empty()) {
        outcome = "\"" + name + "\" is not banned";
        return unchanged(db, Moderation::NOT_FOUND);
    }
    std::int64_t shown = 0;
    // Lifts only the ban's own marks; a game marked 'hide' stays hidden after the name is allowed
    // again.
    if (!db.run("DELETE FROM board_banned_name WHERE name_key = $1", {key}) ||
        !db.run("UPDATE board_score SET hidden = NULL WHERE name_key = $1 AND hidden = 'ban-name'", {key}, nullptr,
                &shown)) {
        return unchanged(db, Moderation::FAILED);
    }
    // Gives the name as it was banned, which can differ from the one typed here; the audit's
    // target is the typed one.
    outcome = "the ban of \"" + bannedAs + "\" lifted, " + plural(shown, "game") + " shown again";
    return audited(db, now, "unban-name", name, outcome, command);
}

bool auditTrail(SqlLink& db, int limit, std::vector<AuditEntry>& entries)
{
    SqlRows rows;
    // The inner query takes the newest entries, the outer one puts them oldest first: of ids 1 to
    // 5 with a limit of 2, the result is 4, then 5.
    if (!listing(db,
                 "SELECT id, at, action, target, outcome, command FROM"
                 " (SELECT * FROM board_audit ORDER BY id DESC LIMIT CAST($1 AS INTEGER)) AS last ORDER BY id",
                 limit, rows)) {
        return false;
    }
    entries.clear();
    for (const auto& r : rows) {
        entries.push_back({number(r[0]), number(r[1]), r[2], r[3], r[4], r[5]});
    }
    return true;
}
