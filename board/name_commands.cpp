/*
 * Runs the operator's release of a claimed name from the command line. The arguments are checked
 * and the name normalised before a store is opened, so bad input touches no database. The claim is
 * then removed through NameClaims, and only a successful removal reaches the audit and the log.
 */
#include "name_commands.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <memory>
#include <string>

#include <glog/logging.h>

#include "name_claim.h"
#include "player_name.h"
#include "witness_store.h"

int releaseNameCommand(int argc, char** argv)
{
    std::string data;
    std::string database;
    std::string raw;
    bool named = false;
    // The scan starts at 2, after the program and the command name. Options may stand before or
    // after the name; a second name ends in the usage message.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--data" || a == "--database") && i + 1 < argc) {
            (a == "--data" ? data : database) = argv[++i];
        } else if (!named) {
            raw = a;
            named = true;
        } else {
            named = false;
            break;
        }
    }
    // Exactly one store must be given: with both or neither, the two empty() results are equal.
    if (!named || data.empty() == database.empty()) {
        std::fprintf(stderr, "usage: kolo-board release-name NAME (--data DIR | --database postgresql://...)\n");
        return 2;
    }
    std::string name;
    std::string why;
    if (!normalisePlayerName(raw, name, why)) {
        std::fprintf(stderr, "kolo-board: release-name: not a name: %s\n", why.c_str());
        return 1;
    }
    std::string error;
    std::unique_ptr<WitnessStore> store = data.empty() ? openPostgresWitness(database, error) : openSqliteWitness(data, error);
    if (!store) {
        std::fprintf(stderr, "kolo-board: release-name: cannot open the store: %s\n", error.c_str());
        return 1;
    }
    NameClaims claims(*store);
    bool removed = false;
    // A false return means failure, while removed tells whether a claim existed; both cases exit
    // with 1 but print different messages.
    if (!claims.release(name, removed)) {
        std::fprintf(stderr, "kolo-board: release-name: the store did not answer\n");
        return 1;
    }
    if (!removed) {
        std::fprintf(stderr, "kolo-board: release-name: %s is not claimed\n", name.c_str());
        return 1;
    }
    // Who did it, for the audit (never the database's address, which may hold a password).
    const passwd* user = ::getpwuid(::geteuid());
    std::string command = "kolo-board release-name " + name + " (user " +
                          (user ? std::string(user->pw_name) : std::to_string(::geteuid()));
    // Under sudo the effective user is the one switched to, so the invoking user is added from the
    // environment.
    if (const char* sudo = std::getenv("SUDO_USER")) {
        command += std::string(", through sudo by ") + sudo;
    }
    command += ")";
    bool kept = false;
    // The claim is already gone here, so kept changes only the log line, not the exit code.
    store->audit(static_cast<std::int64_t>(::time(nullptr)), "release-name", name,
                 "released: the next game under it or a look-alike claims it", command, kept);
    LOG(INFO) << "board: release-name " << name << ": released" << (kept ? ", in the audit" : "");
    std::printf("released %s: the next game under it claims it\n", name.c_str());
    return 0;
}
