#pragma once

// Client addresses as the board counts them: one text for one address,
// whatever form it was written in, and whom a request counts against when it
// came through a reverse proxy the board trusts.

#include <string>
#include <vector>

// The canonical text of an IPv4 or IPv6 address (a v4-mapped IPv6 address as
// its IPv4 one; IPv4 parts in decimal or 0x hex, leading zeros read as
// decimal); empty when `text` is no address.
std::string normaliseAddress(const std::string& text);

// What is counted for an address (normalised): an IPv4 address itself, an
// IPv6 address by its /64 (one site's hosts, which one holder can rotate).
std::string addressKey(const std::string& address);

// Whom a request counts against (a key of addressKey): the peer, or, when the
// peer is one of `trustedProxies` (normalised), the last address of all its
// X-Forwarded-For lines taken together (`forwardedFor`, joined by commas):
// the one that proxy added; those before it are the client's own say.
std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies);
