/*
 * Runs the board's maintenance commands. parse fills a Command, the operand is checked, the store
 * is opened, and a listing or a change runs on its SqlLink. Changes also pass the current time and
 * a line saying who ran what, and come back as a Moderation that said turns into a message and an
 * exit code. backup leaves early because it works on the data directory without openStore. Exit
 * codes are 0 when done, 1 on failure and 2 on wrong usage.
 */
#include "admin_commands.h"

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backup.h"
#include "moderation.h"
#include "player_name.h"
#include "score_store.h"

namespace {

const char* const COMMANDS[] = {"games", "hide", "unhide", "ban-name", "unban-name", "audit", "backup"};
constexpr int DEFAULT_ROWS = 20;

// After a successful parse exactly one of data and database is set. rows matters only to games and
// audit.
struct Command {
    std::string word;
    std::string data;
    std::string database;
    int rows = DEFAULT_ROWS;
    std::vector<std::string> operands;
};

int usage()
{
    std::fprintf(stderr,
                 "usage: kolo-board games [--recent N]   (--data DIR | --database postgresql://...)\n"
                 "       kolo-board hide ID | unhide ID   (--data DIR | --database ...)\n"
                 "       kolo-board ban-name NAME | unban-name NAME   (--data DIR | --database ...)\n"
                 "       kolo-board audit [--last N]   (--data DIR | --database ...)\n"
                 "       kolo-board backup --data DIR FILE\n");
    return 2;
}

int failed(const std::string& message)
{
    std::fprintf(stderr, "kolo-board: %s\n", message.c_str());
    return 1;
}

// Needs argv[1] to be one of COMMANDS; on false the caller shows the usage text.
bool parse(int argc, char** argv, Command& c)
{
    c.word = argv[1];
    bool options = true;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // After -- everything is an operand, so a name that starts with two dashes can be given.
        if (options && a == "--") {
            options = false;
        } else if (options && (a == "--data" || a == "--database" || a == "--recent" || a == "--last")) {
            if (i + 1 >= argc) return false;
            const std::string v = argv[++i];
            if (a == "--data") c.data = v;
            else if (a == "--database") c.database = v;
            else if ((a == "--recent") == (c.word == "games") && (a == "--last") == (c.word == "audit")) {
                // Only --recent with games or --last with audit gets here; a pair such as --last
                // with games makes one of the equalities false.
                char* end = nullptr;
                c.rows = static_cast<int>(std::strtol(v.c_str(), &end, 10));
                // *end catches trailing text as in 20x; an empty value parses as 0 and is refused
                // too.
                if (*end || c.rows <= 0) return false;
            } else {
                return false;
            }
        } else if (options && a.size() > 1 && a[0] == '-' && a[1] == '-') {
            // An unknown option is refused, but a single dash passes as an operand, so hide -5
            // fails later at the id check.
            return false;
        } else {
            c.operands.push_back(a);
        }
    }
    const std::size_t wanted = c.word == "games" || c.word == "audit" ? 0 : 1;
    if (c.word == "backup") {
        return !c.data.empty() && c.database.empty() && c.operands.size() == 1;
    }
    // Unequal emptiness means exactly one store was named, not none and not both.
    return c.operands.size() == wanted && (c.data.empty() != c.database.empty());
}

std::string utc(std::int64_t t)
{
    const time_t at = static_cast<time_t>(t);
    struct tm parts{};
    gmtime_r(&at, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// What the audit says did it: the command and its operand (never the
// database's address, which may hold a password) and who ran it.
std::string commandLine(const Command& c)
{
    // operands[0] exists because only the change commands, for which parse demands one operand,
    // come here.
    std::string line = "kolo-board " + c.word + " " + c.operands[0];
    const passwd* user = ::getpwuid(::geteuid());
    line += " (user " + (user ? std::string(user->pw_name) : std::to_string(::geteuid()));
    // sudo sets this to the user who called it; the effective user above is then usually root.
    if (const char* sudo = std::getenv("SUDO_USER")) {
        line += std::string(", through sudo by ") + sudo;
    }
    return line + ")";
}

std::unique_ptr<ScoreStore> openStore(const Command& c, std::string& error)
{
    if (!c.data.empty()) {
        // A command never makes a board where there was none.
        std::error_code missing;
        // The error_code form returns false for a path that cannot be examined instead of
        // throwing.
        if (!std::filesystem::is_regular_file(c.data + "/board.db", missing)) {
            error = "no board in " + c.data + " (no " + c.data + "/board.db)";
            return nullptr;
        }
        return openSqliteStore(c.data, error);
    }
    return openPostgresStore(c.database, 1, error);
}

const char* shownAs(const std::string& hidden)
{
    return hidden.empty() ? "shown" : hidden == "ban-name" ? "banned" : "hidden";
}

int listGames(SqlLink& db, int rows)
{
    std::vector<ListedGame> games;
    if (!recentGames(db, rows, games)) {
        return failed("cannot read the games: " + db.error());
    }
    std::printf("id\tsubmitted\tscore\tplatform\taddress\tshown\tname\n");
    for (const ListedGame& g : games) {
        std::printf("%lld\t%s\t%lld\t%s\t%s\t%s\t%s\n", static_cast<long long>(g.id), utc(g.submittedAt).c_str(),
                    static_cast<long long>(g.score), g.platform.c_str(), g.addressHash.empty() ? "-" : g.addressHash.c_str(),
                    shownAs(g.hidden), g.name.c_str());
    }
    return 0;
}

int listAudit(SqlLink& db, int rows)
{
    std::vector<AuditEntry> entries;
    if (!auditTrail(db, rows, entries)) {
        return failed("cannot read the audit: " + db.error());
    }
    std::printf("id\twhen\taction\ttarget\toutcome\tcommand\n");
    for (const AuditEntry& e : entries) {
        std::printf("%lld\t%s\t%s\t%s\t%s\t%s\n", static_cast<long long>(e.id), utc(e.at).c_str(), e.action.c_str(),
                    e.target.c_str(), e.outcome.c_str(), e.command.c_str());
    }
    return 0;
}

// What a change came to: said on standard output when done (or nothing to
// do), on standard error when refused.
int said(Moderation m, const std::string& outcome, SqlLink& db)
{
    // ALREADY exits with 0 as well, so repeating a command is not an error to a script. Only
    // FAILED takes its text from the database link.
    switch (m) {
    case Moderation::DONE:
    case Moderation::ALREADY:
        std::printf("%s\n", outcome.c_str());
        return 0;
    case Moderation::NOT_FOUND:
        return failed(outcome);
    case Moderation::FAILED:
        break;
    }
    return failed("the store failed: " + db.error());
}

int backup(const Command& c)
{
    std::int64_t games = 0;
    std::string error;
    if (!backupSqlite(c.data, c.operands[0], games, error)) {
        return failed(error);
    }
    std::printf("%s: %lld games, integrity ok\n", c.operands[0].c_str(), static_cast<long long>(games));
    return 0;
}

}  // namespace

bool isAdminCommand(const char* word)
{
    for (const char* c : COMMANDS) {
        if (std::strcmp(word, c) == 0) return true;
    }
    return false;
}

int runAdminCommand(int argc, char** argv)
{
    Command c;
    if (!parse(argc, argv, c)) {
        return usage();
    }
    if (c.word == "backup") {
        return backup(c);
    }
    // Checked before the store is opened: a bad operand changes nothing.
    std::int64_t id = 0;
    std::string name;
    if (c.word == "hide" || c.word == "unhide") {
        char* end = nullptr;
        id = std::strtoll(c.operands[0].c_str(), &end, 10);
        // Refuses empty text, trailing characters as in 12x, zero and negatives.
        if (c.operands[0].empty() || *end || id <= 0) {
            return failed("not a game's id: " + c.operands[0]);
        }
    } else if (c.word == "ban-name" || c.word == "unban-name") {
        std::string why;
        // The ban is set on the normalised form in name, while the audit line keeps the operand as
        // typed.
        if (!normalisePlayerName(c.operands[0], name, why)) {
            return failed("not a name the board takes: " + why);
        }
    }
    std::string error;
    std::unique_ptr<ScoreStore> store = openStore(c, error);
    if (!store) {
        return failed("cannot open the scores: " + error);
    }
    // db is borrowed from store, so store must live until the command ends.
    SqlLink& db = store->link();
    const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
    std::string outcome;
    if (c.word == "games") return listGames(db, c.rows);
    if (c.word == "audit") return listAudit(db, c.rows);
    if (c.word == "hide" || c.word == "unhide") {
        // said takes outcome by reference and reads it only after the change has run.
        return said(setHidden(db, id, c.word == "hide", now, commandLine(c), outcome), outcome, db);
    }
    if (c.word == "ban-name") return said(banName(db, name, now, commandLine(c), outcome), outcome, db);
    // Takes whatever word is left, so a new entry in COMMANDS needs its own branch before this
    // line.
    return said(unbanName(db, name, now, commandLine(c), outcome), outcome, db);
}
