/*
 * Hashes client addresses for the store and makes the key for it, both returned as lowercase hex
 * text.
 */
#include "address_hash.h"

#include <nettle/hmac.h>
#include <sys/random.h>

#include <cstdint>

namespace {

std::string hex(const std::uint8_t* bytes, std::size_t n)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 15];
    }
    return out;
}

}  // namespace

std::string hashAddress(const std::string& key, const std::string& address)
{
    // No address stays empty rather than becoming the hash of nothing.
    if (address.empty()) {
        return std::string();
    }
    hmac_sha256_ctx ctx;
    // The key's characters are used as they are; hex text is not decoded first.
    hmac_sha256_set_key(&ctx, key.size(), reinterpret_cast<const std::uint8_t*>(key.data()));
    hmac_sha256_update(&ctx, address.size(), reinterpret_cast<const std::uint8_t*>(address.data()));
    // Takes the first 8 of the digest's 32 bytes.
    std::uint8_t digest[8];
    hmac_sha256_digest(&ctx, sizeof digest, digest);
    return hex(digest, sizeof digest);
}

std::string newAddressKey()
{
    std::uint8_t key[32];
    // A partial read counts as failure too.
    if (getrandom(key, sizeof key, 0) != static_cast<ssize_t>(sizeof key)) {
        return std::string();
    }
    return hex(key, sizeof key);
}
