#pragma once

// Names that belong to a player: the first game accepted under a name claims
// it and its answer carries a player key, shown that once; later games under
// the name, or under any spelling that looks the same (the confusable
// skeleton), are taken only with that key. The board keeps the key's SHA-256
// and nothing else of it.

#include <cstdint>
#include <string>
#include <vector>

// Random bytes from the system; false (and logged) when it gives none.
bool randomBytes(std::uint8_t* into, std::size_t size);

// A new player key: 128 random bits from the system, as 32 hexadecimal digits.
// Empty (and logged) when the system gives no random bytes.
std::string newPlayerKey();
// What the board keeps of a key.
std::vector<std::uint8_t> playerKeyHash(const std::string& key);
// Equal hashes, in a time that does not depend on where they differ.
bool sameKeyHash(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// Where the claims are kept (the board's own store, a table of its own).
class ClaimStore {
public:
    virtual ~ClaimStore() = default;
    // The key hash of the claim on `skeleton`; found false when unclaimed.
    virtual bool findClaim(const std::string& skeleton, std::vector<std::uint8_t>& keyHash, bool& found) = 0;
    // Claims `skeleton` unless someone has; added false when someone had.
    virtual bool addClaim(const std::string& skeleton, const std::string& name, const std::vector<std::uint8_t>& keyHash,
                          std::int64_t at, bool& added) = 0;
    // Removes the claim on `skeleton` (only when its key hash is `keyHash`,
    // unless that is empty); removed false when there was none.
    virtual bool removeClaim(const std::string& skeleton, const std::vector<std::uint8_t>& keyHash, bool& removed) = 0;
};

// The rule, over a store. A submission asks `allowed` before its game is
// played (a name that is not the sender's costs no verifier), and `claim`
// once the game is verified, just before it is stored; `undoClaim` takes a
// claim back when the game was not stored after all.
class NameClaims {
public:
    enum class Verdict {
        FREE,     // nobody's: the game claims it
        OWNED,    // the sender's: the key matches
        REFUSED,  // another player's (no key, or not this one)
        FAILED,   // the store did not answer
    };

    explicit NameClaims(ClaimStore& store) : m_store(store) {}

    Verdict allowed(const std::string& name, const std::string& key);
    // FREE with `newKey` set when this game claimed the name, OWNED when the
    // key is the claim's, REFUSED when another game claimed it meanwhile.
    Verdict claim(const std::string& name, const std::string& key, std::int64_t at, std::string& newKey);
    void undoClaim(const std::string& name, const std::string& newKey);
    // The operator's release of a name whose key is lost; removed false when
    // it was not claimed.
    bool release(const std::string& name, bool& removed);

private:
    ClaimStore& m_store;
};
