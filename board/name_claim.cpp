/*
 * Decides whether a name may be used with a given key, and creates and removes the claims behind
 * that decision. Claims are looked up by the name's skeleton, so look-alike spellings share one
 * claim. A claim stores only the hash of a random key, and the key itself leaves through claim's
 * newKey. Passing that same key to undoClaim takes the claim back.
 */
#include "name_claim.h"

#include <nettle/memops.h>
#include <nettle/sha2.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <glog/logging.h>

#include "name_skeleton.h"
#include "witness_store.h"

namespace {

constexpr std::size_t KEY_BYTES = 16;

}  // namespace

bool randomBytes(std::uint8_t* into, std::size_t size)
{
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from what it already has.
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::getrandom(into + got, size - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            LOG(ERROR) << "board: the system gives no random bytes: " << std::strerror(errno);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<std::uint8_t> newSigningSecret()
{
    std::vector<std::uint8_t> secret(SIGNING_SECRET_BYTES);
    if (!randomBytes(secret.data(), secret.size())) {
        // An empty vector signals failure, so a caller must test for it before signing.
        secret.clear();
    }
    return secret;
}

std::string newPlayerKey()
{
    std::uint8_t bytes[KEY_BYTES];
    if (!randomBytes(bytes, sizeof bytes)) {
        return {};
    }
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (std::uint8_t b : bytes) {
        // High half first: byte 0xa7 becomes "a7", so 16 bytes give 32 digits.
        key += digits[b >> 4];
        key += digits[b & 15];
    }
    return key;
}

std::vector<std::uint8_t> playerKeyHash(const std::string& key)
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    // The key's text is hashed, not the bytes its digits stand for, so the same digits in capitals
    // give another hash.
    sha256_update(&ctx, key.size(), reinterpret_cast<const std::uint8_t*>(key.data()));
    std::vector<std::uint8_t> digest(SHA256_DIGEST_SIZE);
    sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest.data());
    return digest;
}

bool sameKeyHash(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    // The sizes must agree before memeql_sec reads both buffers; two empty hashes count as
    // different.
    return a.size() == b.size() && !a.empty() && memeql_sec(a.data(), b.data(), a.size());
}

NameClaims::Verdict NameClaims::allowed(const std::string& name, const std::string& key)
{
    const std::string skeleton = nameSkeleton(name);
    std::vector<std::uint8_t> held;
    bool found = false;
    if (skeleton.empty() || !m_store.findClaim(skeleton, held, found)) {
        return Verdict::FAILED;
    }
    if (!found) {
        return Verdict::FREE;
    }
    // No key is a key that matches nothing; the hash is compared either way.
    return sameKeyHash(held, playerKeyHash(key)) && !key.empty() ? Verdict::OWNED : Verdict::REFUSED;
}

NameClaims::Verdict NameClaims::claim(const std::string& name, const std::string& key, std::int64_t at,
                                      std::string& newKey)
{
    newKey.clear();
    const Verdict now = allowed(name, key);
    if (now != Verdict::FREE) {
        return now;
    }
    std::string fresh = newPlayerKey();
    bool added = false;
    // The skeleton is the claim's identity; the name is passed along as spelled.
    if (fresh.empty() || !m_store.addClaim(nameSkeleton(name), name, playerKeyHash(fresh), at, added)) {
        return Verdict::FAILED;
    }
    if (!added) {
        // Another game under a look-alike name was stored first.
        return allowed(name, key);
    }
    newKey = std::move(fresh);
    return Verdict::FREE;
}

void NameClaims::undoClaim(const std::string& name, const std::string& newKey)
{
    bool removed = false;
    // newKey is empty when claim made nothing, as for OWNED. Otherwise its hash limits the removal
    // to the claim made with that key.
    if (!newKey.empty()) {
        m_store.removeClaim(nameSkeleton(name), playerKeyHash(newKey), removed);
    }
}

bool NameClaims::release(const std::string& name, bool& removed)
{
    const std::string skeleton = nameSkeleton(name);
    // The empty hash lifts the key condition, so the claim goes whoever holds it.
    return !skeleton.empty() && m_store.removeClaim(skeleton, {}, removed);
}
