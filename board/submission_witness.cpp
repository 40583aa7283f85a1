/*
 * Turns the verdicts on a submission's name and attempt into answers the board can send, and
 * carries one submission's state through the three steps around its game. before() keeps the name,
 * key and attempt id that the later steps reuse, so it has to run first; claim() follows once the
 * game is proven, and stored() settles both according to the store's result. Refusals take their
 * status and wording from one table, while a store that fails gets a separate answer.
 */
#include "submission_witness.h"

#include <glog/logging.h>

namespace {

constexpr WitnessReason REASONS[] = {
    {"name-taken", 403, "This name belongs to another player", u8"この名前は別のプレイヤーのものです"},
    {"slowed", 422, "played slower than the game runs", u8"ゲームの速さより遅くプレイされました"},
    {"not-live", 422, "the game over came sooner after the attempt began than the game lasts",
     u8"試みの始まりからゲームオーバーまでが、ゲームの長さより短すぎます"},
    {"attempt-used", 409, "this attempt has been used by another game", u8"この試みは別のゲームに使われました"},
    {"attempt-mismatch", 422, "the game over the board was told of is another game's",
     u8"ボードに知らされたゲームオーバーは別のゲームのものです"},
};

// The board's own fault: its store did not answer (500).
SubmitAnswer storeFailure(const char* message)
{
    SubmitAnswer a;
    a.reason = "store";
    a.message = message;
    a.json = std::string("{\"accepted\":false,\"reason\":\"store\",\"message\":\"") + message +
             "\",\"message_ja\":\"" + reasonInJapanese("store") + "\"}\n";
    return a;
}

}  // namespace

const WitnessReason* witnessReason(const std::string& reason)
{
    for (const WitnessReason& r : REASONS) {
        if (reason == r.reason) {
            return &r;
        }
    }
    return nullptr;
}

// The reason must be a word from REASONS, as the row found is used without a test for null. A
// detail is added to the English message only: "slowed" with detail "x" reads "played slower than
// the game runs: x".
SubmitAnswer witnessRefusal(const char* reason, const std::string& detail)
{
    const WitnessReason* r = witnessReason(reason);
    SubmitAnswer a;
    a.status = r->status;
    a.reason = r->reason;
    a.message = detail.empty() ? std::string(r->english) : std::string(r->english) + ": " + detail;
    a.json = "{\"accepted\":false,\"reason\":\"" + a.reason + "\",\"message\":\"" + escapeJson(a.message) +
             "\",\"message_ja\":\"" + escapeJson(r->japanese) + "\"}\n";
    return a;
}

bool SubmissionWitness::before(const std::string& name, const std::string& key, const Replay& replay,
                               SubmitAnswer& refusal)
{
    m_name = name;
    m_key = key;
    m_nonce = replay.witness;
    if (m_claims) {
        switch (m_claims->allowed(name, key)) {
        case NameClaims::Verdict::REFUSED:
            refusal = witnessRefusal("name-taken");
            return false;
        case NameClaims::Verdict::FAILED:
            refusal = storeFailure("the board cannot read its names");
            return false;
        default: break;
        }
    }
    if (!m_attempts) {
        return true;
    }
    std::string detail;
    m_witness = m_attempts->judge(m_nonce, replay.recorded, detail);
    // The default lets every other verdict through, so an attempt that is not witnessed does not
    // stop the game; json() then reports witnessed as false.
    switch (m_witness) {
    case Attempts::Witness::SLOWED: refusal = witnessRefusal("slowed", detail); return false;
    case Attempts::Witness::TOO_QUICK: refusal = witnessRefusal("not-live", detail); return false;
    case Attempts::Witness::REUSED: refusal = witnessRefusal("attempt-used"); return false;
    case Attempts::Witness::OTHER_GAME: refusal = witnessRefusal("attempt-mismatch"); return false;
    default: return true;
    }
}

// The name can be refused here although before() let it pass, since another player may have
// claimed it while the game was being played.
bool SubmissionWitness::claim(std::int64_t now, SubmitAnswer& refusal)
{
    if (!m_claims) {
        return true;
    }
    switch (m_claims->claim(m_name, m_key, now, m_newKey)) {
    case NameClaims::Verdict::REFUSED: refusal = witnessRefusal("name-taken"); return false;
    case NameClaims::Verdict::FAILED:
        refusal = storeFailure("the board cannot store the name");
        return false;
    default: return true;
    }
}

void SubmissionWitness::stored(bool stored)
{
    if (!stored) {
        if (m_claims) m_claims->undoClaim(m_name, m_newKey);
        // Cleared so that json() and newKey() do not hand out the key of a claim that was given
        // back.
        m_newKey.clear();
        return;
    }
    // Only a witnessed attempt is spent, and only after the game is stored, so a failed store
    // leaves it usable for another try.
    if (m_attempts && witnessed()) {
        m_attempts->used(m_nonce);
    }
}

// Starts with a comma, so it has to be appended after at least one field of an open JSON object.
std::string SubmissionWitness::json() const
{
    std::string j = witnessed() ? ",\"witnessed\":true" : ",\"witnessed\":false";
    if (!m_newKey.empty()) {
        j += ",\"player_key\":\"" + m_newKey + "\"";
    }
    return j;
}
