#pragma once

// The board's own tables for names and attempts, beside the scores in the same
// database: the claims of names (their keys' hashes), the attempts, and the
// secret that signs them, made on the board's first start and shared by every
// board on the database. A connection of their own, so that the score store stays as
// it is.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "attempts.h"
#include "name_claim.h"

// The attempts here are seen by every board on the database: one may begin
// an attempt that another is told the over of, and a third takes its game
// (their clocks the machines' wall clocks).
class WitnessStore : public ClaimStore, public AttemptBook {
public:
    // The secret that signs attempts: read, or made and kept when there is none.
    virtual bool signingSecret(std::vector<std::uint8_t>& secret) = 0;
    // An operator's change written to the board's audit (the table
    // board_audit, which the board's schema makes); kept false when the
    // database has none.
    virtual bool audit(std::int64_t at, const std::string& action, const std::string& target,
                       const std::string& outcome, const std::string& command, bool& kept) = 0;
};

// The secret that signs attempts: 256 bits from the system, made once for a
// database; empty when the system gives none.
constexpr std::size_t SIGNING_SECRET_BYTES = 32;
std::vector<std::uint8_t> newSigningSecret();

// DIR/board.db (SQLite), the file the score store opens.
std::unique_ptr<WitnessStore> openSqliteWitness(const std::string& folder, std::string& error);
std::unique_ptr<WitnessStore> openPostgresWitness(const std::string& uri, std::string& error);
