#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Builds "CDB+" archive images as the game's reader expects them.
namespace pack {

struct PackRecord {
    std::string key;
    std::vector<std::uint8_t> value;
};

struct ImageStats {
    std::uint32_t records = 0;
    std::uint32_t longestProbe = 0;  // slots visited by the worst successful lookup
};

class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Records go out in ascending case-insensitive key order (ties bytewise); each
// non-empty hash table has twice as many slots as records. Throws PackError on
// a duplicate key or an image too large for 32-bit offsets.
std::vector<std::uint8_t> buildImage(std::vector<PackRecord> records, ImageStats* stats = nullptr);

// Little-endian helpers shared by the record writers.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void setU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v);

}  // namespace pack
