/*
 * Reads a written address into its binary form and prints it back, so that different spellings of
 * one host become one string to compare and count. A second step turns that string into a counting
 * key, in which the IPv6 hosts of one /64 share an entry. Choosing between the peer and a
 * forwarded address runs both steps in that order, because the key expects normalised text.
 * Nothing is kept between calls.
 */
#include "http_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Longer than any written address: not worth parsing.
constexpr std::size_t MAX_ADDRESS_TEXT = 64;

std::string trimmed(const std::string& text)
{
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return std::string();
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// One part of an IPv4 address: decimal (leading zeros allowed) or 0x hex.
bool ipv4Part(const std::string& part, std::uint64_t limit, std::uint64_t& value)
{
    // An empty part comes from two dots in a row or a dot at either end, so those texts are
    // refused here.
    if (part.empty() || part.size() > 12) {
        return false;
    }
    // A bare "0x" is too short to count as hex; it is read as decimal and fails at the 'x'.
    const bool hex = part.size() > 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X');
    value = 0;
    for (std::size_t i = hex ? 2 : 0; i < part.size(); ++i) {
        const char c = part[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so the value is at most 0xffffffff before the next
        // multiplication and 64 bits cannot overflow.
        if (value > limit) return false;
    }
    return true;
}

// The shapes inet_aton reads (a.b.c.d, a.b.c, a.b, a: the last part fills
// the bytes left), each part decimal or hex.
bool parseIpv4(const std::string& text, in_addr& out)
{
    std::uint64_t parts[4];
    std::size_t count = 0;
    std::size_t at = 0;
    while (true) {
        // A fifth part is refused before it could be written past the end of the array.
        if (count == 4) return false;
        const std::size_t dot = text.find('.', at);
        const std::string part = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        if (!ipv4Part(part, 0xffffffffu, parts[count])) return false;
        ++count;
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    std::uint32_t address = 0;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 255) return false;
        address |= static_cast<std::uint32_t>(parts[i]) << (24 - 8 * i);
    }
    // The last part may fill every byte the others left: "127.1" has two parts, so 24 bits remain
    // (up to 0xffffff) and the result is 127.0.0.1.
    const std::uint64_t room = count == 1 ? 0xffffffffu : (1ull << (8 * (5 - count))) - 1;
    if (parts[count - 1] > room) return false;
    address |= static_cast<std::uint32_t>(parts[count - 1]);
    out.s_addr = htonl(address);
    return true;
}

std::string ipv4Text(const in_addr& a)
{
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

std::string normaliseAddress(const std::string& raw)
{
    std::string text = trimmed(raw);
    if (text.size() > MAX_ADDRESS_TEXT) {
        return std::string();
    }
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    if (text.find(':') == std::string::npos) {
        in_addr v4{};
        return parseIpv4(text, v4) ? ipv4Text(v4) : std::string();
    }
    // A zone ("%eth0") names the link, not another host.
    text = text.substr(0, text.find('%'));
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
        return std::string();
    }
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        in_addr v4{};
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        return ipv4Text(v4);
    }
    char out[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &v6, out, sizeof out);
    return out;
}

std::string addressKey(const std::string& address)
{
    in6_addr v6{};
    // What does not parse as IPv6 is its own key. That includes a finished "/64" key, so a second
    // call changes nothing.
    if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &v6) != 1) {
        return address;
    }
    // Clearing the low 64 bits leaves only the network: "::1" becomes "::/64".
    std::memset(v6.s6_addr + 8, 0, 8);
    char out[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &v6, out, sizeof out);
    return std::string(out) + "/64";
}

std::string clientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies)
{
    // A peer that cannot be normalised keeps its raw text, so the request still has something to
    // count against.
    const std::string self = normaliseAddress(peer).empty() ? peer : normaliseAddress(peer);
    const bool trusted = std::find(trustedProxies.begin(), trustedProxies.end(), self) != trustedProxies.end();
    if (!trusted || forwardedFor.empty()) {
        return addressKey(self);
    }
    const std::size_t comma = forwardedFor.rfind(',');
    const std::string last = normaliseAddress(forwardedFor.substr(comma == std::string::npos ? 0 : comma + 1));
    // A last entry that is no address is the proxy's fault, not a way out of
    // the limit: such requests count against the proxy itself.
    return addressKey(last.empty() ? self : last);
}
