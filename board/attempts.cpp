/*
 * Issues signed attempts, records when each one ends, and judges a submitted game by the time
 * between the two. The calls for one attempt run begin, over, judge and then used; judge and used
 * both go through the private find, which checks the signature before it asks the book. Attempt
 * state lives in the AttemptBook, here a map behind one mutex. Attempts itself holds only the key,
 * the limits, the rate limiter and a running count of open attempts guarded by m_forgetting.
 */
#include "attempts.h"

#include <nettle/hmac.h>
#include <nettle/memops.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "name_claim.h"

namespace {

constexpr std::size_t ID_BYTES = 8;
constexpr std::size_t MAC_BYTES = 16;

// Two lower-case digits a byte, high half first, so 0x3f gives "3f"; isHex accepts only this
// lower-case form.
std::string hex(const std::uint8_t* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool isHex(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// "ID.START.MAC": the id, the start in the board's milliseconds, the signature.
bool splitNonce(const std::string& nonce, std::string& id, std::int64_t& startedMs, std::string& mac)
{
    const std::size_t a = nonce.find('.');
    const std::size_t b = a == std::string::npos ? a : nonce.find('.', a + 1);
    if (b == std::string::npos || nonce.size() > ATTEMPT_NONCE_MAX) {
        return false;
    }
    id = nonce.substr(0, a);
    const std::string start = nonce.substr(a + 1, b - a - 1);
    mac = nonce.substr(b + 1);
    // The exact lengths matter later: find compares as many bytes as a signature has and relies on
    // mac being that long. At most 15 hex digits keep the start below 2^60, so the cast to a
    // signed number cannot turn negative. A third dot ends up in mac and fails isHex.
    if (id.size() != 2 * ID_BYTES || !isHex(id) || !isHex(start) || start.size() > 15 || mac.size() != 2 * MAC_BYTES ||
        !isHex(mac)) {
        return false;
    }
    startedMs = static_cast<std::int64_t>(std::strtoull(start.c_str(), nullptr, 16));
    return true;
}

}  // namespace

bool AttemptMemory::forget(std::int64_t beforeMs, std::size_t& open)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto i = m_attempts.begin(); i != m_attempts.end();) {
        // erase returns the iterator after the removed entry, so the loop never steps from an
        // erased one. An attempt begun exactly at beforeMs stays.
        i = i->second.startedMs < beforeMs ? m_attempts.erase(i) : std::next(i);
    }
    open = m_attempts.size();
    return true;
}

bool AttemptMemory::add(const std::string& id, std::int64_t startedMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Attempt a;
    a.startedMs = startedMs;
    // emplace leaves an existing entry alone and returns false, so a repeated id cannot reset a
    // running attempt; begin then answers FAILED.
    return m_attempts.emplace(id, a).second;
}

bool AttemptMemory::find(const std::string& id, Attempt& attempt, bool& found)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto i = m_attempts.find(id);
    found = i != m_attempts.end();
    if (found) {
        attempt = i->second;
    }
    return true;
}

bool AttemptMemory::noteOver(const std::string& id, std::int64_t overMs, std::uint64_t digest, bool& noted)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto i = m_attempts.find(id);
    // A negative overMs means no over yet. The test and the write share one lock, so of two overs
    // arriving together only the first sets the time and digest. An unknown id also gives noted
    // false.
    noted = i != m_attempts.end() && i->second.overMs < 0;
    if (noted) {
        i->second.overMs = overMs;
        i->second.digest = digest;
    }
    return true;
}

bool AttemptMemory::markUsed(const std::string& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto i = m_attempts.find(id);
    if (i != m_attempts.end()) {
        i->second.used = true;
    }
    return true;
}

Attempts::Attempts(std::vector<std::uint8_t> secret, AttemptLimits limits, AttemptBook& book, Clock clock)
    : m_secret(std::move(secret)), m_limits(limits), m_book(book), m_clock(std::move(clock)),
      m_limiter(limits.perMinute)
{
}

std::int64_t Attempts::now() const
{
    if (m_clock) {
        return m_clock();
    }
    // Steady time does not jump when the system clock is set, but its zero point is arbitrary, so
    // these values suit only a book that lives in this process.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Attempts::sign(const std::string& id, std::int64_t startedMs) const
{
    hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, m_secret.size(), m_secret.data());
    // The start is signed as a decimal number, though the nonce carries it in hex; find parses it
    // back to the number before signing again.
    const std::string text = "kolo attempt " + id + " " + std::to_string(startedMs);
    hmac_sha256_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    std::uint8_t mac[MAC_BYTES];
    // Asking for 16 bytes makes nettle write only the first half of the 32-byte SHA-256 code,
    // which gives 32 hex digits in the nonce.
    hmac_sha256_digest(&ctx, sizeof mac, mac);
    return hex(mac, sizeof mac);
}

Attempts::Begin Attempts::begin(const std::string& address, std::string& id, std::string& nonce, int& waitSeconds)
{
    const std::int64_t at = now();
    // The limiter comes first, so a limited address costs no random bytes and no access to the
    // book. It counts in seconds, hence the division.
    if (!m_limiter.take(address, static_cast<double>(at) / 1000.0, waitSeconds)) {
        return Begin::LIMITED;
    }
    std::uint8_t bytes[ID_BYTES];
    if (m_secret.empty() || !randomBytes(bytes, sizeof bytes)) {
        return Begin::FAILED;
    }
    {
        // The old ones go once a minute, or when there seem to be too many.
        std::lock_guard<std::mutex> lock(m_forgetting);
        // A clock that has gone back also triggers the sweep, since otherwise none might come
        // until it caught up. At the limit, each call sweeps again, so a place frees up as soon as
        // an attempt expires.
        if (at - m_forgotAt >= 60000 || at < m_forgotAt || m_begun >= m_limits.maxOpen) {
            // forget overwrites m_begun with the book's real count, which corrects the local tally
            // for attempts that others added to a shared book.
            if (!m_book.forget(at - m_limits.lifetimeMs, m_begun)) {
                return Begin::FAILED;
            }
            m_forgotAt = at;
        }
        if (m_begun >= m_limits.maxOpen) {
            return Begin::FULL;
        }
        // The place is taken while the lock is held, so parallel calls cannot all pass the limit
        // check on the same last place.
        m_begun += 1;
    }
    id = hex(bytes, sizeof bytes);
    char start[24];
    std::snprintf(start, sizeof start, "%" PRIx64, static_cast<std::uint64_t>(at));
    // With a wall clock the start has 11 hex digits today, so the nonce is 16 + 1 + 11 + 1 + 32 =
    // 61 characters, within ATTEMPT_NONCE_MAX.
    nonce = id + "." + start + "." + sign(id, at);
    return m_book.add(id, at) ? Begin::STARTED : Begin::FAILED;
}

Attempts::Over Attempts::over(const std::string& id, std::uint64_t digest)
{
    const std::int64_t at = now();
    Attempt a;
    bool found = false;
    if (!m_book.find(id, a, found) || !found || at - a.startedMs > m_limits.lifetimeMs) {
        return Over::UNKNOWN;
    }
    bool noted = false;
    if (!m_book.noteOver(id, at, digest, noted)) {
        return Over::UNKNOWN;
    }
    // The book decides which over was first; a later one gets AGAIN and leaves the recorded time
    // and digest as they were.
    return noted ? Over::NOTED : Over::AGAIN;
}

bool Attempts::find(const std::string& nonce, std::string& id, Attempt& attempt)
{
    std::string mac;
    std::int64_t startedMs = 0;
    if (!splitNonce(nonce, id, startedMs, mac)) {
        return false;
    }
    const std::string expected = sign(id, startedMs);
    // memeql_sec takes the same time wherever the texts differ, so the answer's delay does not
    // tell how much of a signature was right.
    if (!memeql_sec(expected.data(), mac.data(), expected.size())) {
        return false;
    }
    bool found = false;
    return m_book.find(id, attempt, found) && found && attempt.startedMs == startedMs &&
           now() - startedMs <= m_limits.lifetimeMs;
}

Attempts::Witness Attempts::timing(std::int64_t wallMs, std::uint32_t updates)
{
    // For 3600 updates playedMs is 60000, so 57800 to 66800 ms counts as witnessed, both ends
    // included. For a game of one second the lower bound is below zero, so it cannot be too quick.
    const double playedMs = static_cast<double>(updates) * 1000.0 / 60.0;
    if (static_cast<double>(wallMs) < playedMs * ATTEMPT_FAST_FACTOR - ATTEMPT_EARLY_MS) {
        return Witness::TOO_QUICK;
    }
    if (static_cast<double>(wallMs) > playedMs * ATTEMPT_SLOW_FACTOR + ATTEMPT_SLACK_MS) {
        return Witness::SLOWED;
    }
    return Witness::WITNESSED;
}

Attempts::Witness Attempts::judge(const std::string& nonce, const ReplaySummary& recorded, std::string& detail)
{
    if (nonce.empty()) {
        return Witness::NONE;
    }
    std::string id;
    Attempt a;
    if (!find(nonce, id, a) || a.overMs < 0) {
        return Witness::UNWITNESSED;
    }
    // The order picks the answer when several apply: a used attempt is REUSED even if the digest
    // differs too. The time is judged last, and only that step fills detail.
    if (a.used) {
        return Witness::REUSED;
    }
    if (a.digest != recorded.digest) {
        return Witness::OTHER_GAME;
    }
    const std::int64_t wallMs = a.overMs - a.startedMs;
    const Witness w = timing(wallMs, recorded.updates);
    if (w != Witness::WITNESSED) {
        char text[128];
        std::snprintf(text, sizeof text, "%.1f s from the start to the game over for %.1f s of play",
                      static_cast<double>(wallMs) / 1000.0, recorded.updates / 60.0);
        detail = text;
    }
    return w;
}

void Attempts::used(const std::string& nonce)
{
    std::string id;
    Attempt a;
    // Looks the attempt up afresh, so one that has outlived its lifetime since judge is left
    // unmarked; find would refuse its nonce from then on anyway.
    if (find(nonce, id, a)) {
        m_book.markUsed(id);
    }
}
