#pragma once

// What a submission's name and its attempt decide, around the play of its
// game: before it, a name that is another player's and an attempt that does
// not witness this game are refused (neither costs a verifier); once the game
// is proven, a free name is claimed for the sender just before the game is
// stored, and given back when it was not stored after all.

#include <string>

#include "attempts.h"
#include "board_page.h"
#include "name_claim.h"

// A reason of the name or the attempt: its word, status, and words for people.
struct WitnessReason {
    const char* reason;
    int status;
    const char* english;
    const char* japanese;
};
// Null for a word that is none of them.
const WitnessReason* witnessReason(const std::string& reason);
SubmitAnswer witnessRefusal(const char* reason, const std::string& detail = "");

class SubmissionWitness {
public:
    // Either may be null: a board without claims or attempts.
    SubmissionWitness(NameClaims* claims, Attempts* attempts) : m_claims(claims), m_attempts(attempts) {}

    // Before the game is played; false with the answer that refuses it.
    bool before(const std::string& name, const std::string& key, const Replay& replay, SubmitAnswer& refusal);
    // The game is proven and about to be stored: the name claimed when free.
    bool claim(std::int64_t now, SubmitAnswer& refusal);
    // After the store's answer.
    void stored(bool stored);

    bool witnessed() const { return m_witness == Attempts::Witness::WITNESSED; }
    // The key of a name this game claimed, for its answer alone.
    const std::string& newKey() const { return m_newKey; }
    // The accepted answer's fields for these: ,"witnessed":...[,"player_key":"..."]
    std::string json() const;

private:
    NameClaims* m_claims;
    Attempts* m_attempts;
    std::string m_name;
    std::string m_key;
    std::string m_nonce;
    std::string m_newKey;
    Attempts::Witness m_witness = Attempts::Witness::NONE;
};
