/*
 * Lays out the archive in one byte vector: a zeroed header, then the sorted records, then the hash
 * tables. buildImage adds up the size first, notes where each record starts as it appends it, and
 * turns those notes into tables. putU32 grows the vector, while setU32 goes back to fill header
 * fields once their values are known.
 */
#include "image.h"

#include <algorithm>
#include <array>

#include "archive.h"

namespace pack {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The four bytes from at on must already exist, since this overwrites and does not grow the
// vector.
void setU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

namespace {

unsigned char lower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// The bytewise fallback puts "A" before "a", so keys tie only when identical and duplicates end up
// adjacent.
bool keyLess(const PackRecord& a, const PackRecord& b)
{
    const auto byLower = [](char x, char y) { return lower(x) < lower(y); };
    if (std::lexicographical_compare(a.key.begin(), a.key.end(), b.key.begin(), b.key.end(), byLower))
        return true;
    if (std::lexicographical_compare(b.key.begin(), b.key.end(), a.key.begin(), a.key.end(), byLower))
        return false;
    return a.key < b.key;
}

struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t offset = 0;
};

}  // namespace

std::vector<std::uint8_t> buildImage(std::vector<PackRecord> records, ImageStats* stats)
{
    std::sort(records.begin(), records.end(), keyLess);
    for (std::size_t i = 1; i < records.size(); ++i)
        if (records[i].key == records[i - 1].key) throw PackError("duplicate key '" + records[i].key + "'");

    // Summed in 64 bits so the limit check sees the true size. A 2-byte key with a 3-byte value
    // adds 8 + 2 + 3 + 16 = 29 bytes, 16 of them for its two slots.
    std::uint64_t total = cdbpp::CDBPP_HEADER_SIZE;
    for (const PackRecord& r : records)
        total += 8 + r.key.size() + r.value.size() + 2 * 8;
    if (total > UINT32_MAX) throw PackError("archive would exceed 4 GiB");

    std::vector<std::uint8_t> image(cdbpp::CDBPP_HEADER_SIZE, 0);
    image.reserve(total);
    std::array<std::vector<Slot>, cdbpp::CDBPP_NUM_TABLES> entries;
    const cdbpp::murmurhash2 hash;
    for (const PackRecord& r : records) {
        const std::uint32_t h = hash(r.key.data(), r.key.size());
        entries[h & 0xff].push_back({h, static_cast<std::uint32_t>(image.size())});
        putU32(image, static_cast<std::uint32_t>(r.key.size()));
        image.insert(image.end(), r.key.begin(), r.key.end());
        putU32(image, static_cast<std::uint32_t>(r.value.size()));
        image.insert(image.end(), r.value.begin(), r.value.end());
    }

    std::uint32_t longestProbe = 0;
    std::vector<Slot> slots;
    for (std::uint32_t t = 0; t < cdbpp::CDBPP_NUM_TABLES; ++t) {
        if (entries[t].empty()) continue;  // reference stays {0, 0}
        const std::uint32_t n = static_cast<std::uint32_t>(2 * entries[t].size());
        slots.assign(n, Slot{});
        for (const Slot& e : entries[t]) {
            std::uint32_t k = (e.hash >> 8) % n;
            std::uint32_t probe = 1;
            // Offset 0 marks a free slot, as records start past the header. Half the slots stay
            // free, so the walk ends. With n = 4, hash 0x702 starts at 7 % 4 = 3 and, if that is
            // taken, wraps to 0 with probe 2.
            for (; slots[k].offset != 0; ++probe)
                k = (k + 1) % n;
            slots[k] = e;
            longestProbe = std::max(longestProbe, probe);
        }
        // Must precede the appends below: the current size is where this table starts.
        setU32(image, 16 + 8 * t, static_cast<std::uint32_t>(image.size()));
        setU32(image, 20 + 8 * t, n);
        for (const Slot& s : slots) {
            putU32(image, s.hash);
            putU32(image, s.offset);
        }
    }

    setU32(image, 0, cdbpp::CDBPP_CHUNK_ID);
    setU32(image, 4, static_cast<std::uint32_t>(image.size()));
    setU32(image, 8, 1);
    setU32(image, 12, cdbpp::CDBPP_BYTE_ORDER_MARK);
    if (stats) {
        stats->records = static_cast<std::uint32_t>(records.size());
        stats->longestProbe = longestProbe;
    }
    return image;
}

}  // namespace pack
