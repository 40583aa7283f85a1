#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "little_endian.h"

// Read-only "CDB+" constant database: a 2064-byte header with 256 table
// references, the records back to back, then 256 open-addressing hash tables.
// The reader works on the image in place and never copies a value.
namespace cdbpp {

class cdbpp_exception : public std::invalid_argument {
public:
    explicit cdbpp_exception(const char* message) : std::invalid_argument(message) {}
};

// MurmurHash2, seed 0x87654321. Tail bytes are sign-extended: the archive was
// hashed that way, so unsigned tails would miss keys with bytes >= 0x80.
class murmurhash2 {
public:
    std::uint32_t operator()(const void* key, std::size_t size) const
    {
        const std::uint32_t m = 0x5bd1e995;
        const int r = 24;
        const unsigned char* p = static_cast<const unsigned char*>(key);
        std::uint32_t h = 0x87654321u ^ static_cast<std::uint32_t>(size);
        while (size >= 4) {
            std::uint32_t k = le::get32(p);
            k *= m;
            k ^= k >> r;
            k *= m;
            h *= m;
            h ^= k;
            p += 4;
            size -= 4;
        }
        switch (size) {
            case 3:
                h ^= signExtended(p[2]) << 16;
                [[fallthrough]];
            case 2:
                h ^= signExtended(p[1]) << 8;
                [[fallthrough]];
            case 1:
                h ^= signExtended(p[0]);
                h *= m;
        }
        h ^= h >> 13;
        h *= m;
        h ^= h >> 15;
        return h;
    }

private:
    static std::uint32_t signExtended(unsigned char b)
    {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(b)));
    }
};

constexpr std::uint32_t CDBPP_CHUNK_ID = 0x2b424443;  // "CDB+"
constexpr std::uint32_t CDBPP_BYTE_ORDER_MARK = 0x62445371;
constexpr std::uint32_t CDBPP_NUM_TABLES = 256;
constexpr std::uint32_t CDBPP_HEADER_SIZE = 16 + 8 * CDBPP_NUM_TABLES;

template <typename hash_function>
class cdbpp_base {
public:
    struct table_t {
        std::uint32_t num;            // slots
        const std::uint8_t* buckets;  // 8-byte slots {hash, record offset}, not aligned
    };

    cdbpp_base() : buffer(nullptr), size(0), own(false), tables{}, count(0) {}
    cdbpp_base(const void* image, std::size_t imageSize) : cdbpp_base() { open(image, imageSize, false); }
    virtual ~cdbpp_base()
    {
        if (own) delete[] buffer;
        buffer = nullptr;
        size = 0;
        count = 0;
    }
    cdbpp_base(const cdbpp_base&) = delete;
    cdbpp_base& operator=(const cdbpp_base&) = delete;

    // Returns the chunk size. own: the reader delete[]s the image when destroyed.
    std::size_t open(const void* image, std::size_t imageSize, bool ownImage = false);

    // Pointer to the value bytes of key, or null. valueSize (optional) gets the
    // value's size, 0 when the key is absent.
    const void* find(const void* key, std::size_t keySize, std::size_t* valueSize = nullptr) const;

    // Which image this reader opened, unique for the program's run (0: none),
    // so a caller that remembers values can tell a reader opened anew.
    std::uint64_t serial() const { return openSerial; }

    const std::uint8_t* buffer;
    std::uint32_t size;
    bool own;
    table_t tables[CDBPP_NUM_TABLES];
    std::uint32_t count;

private:
    std::uint64_t openSerial = 0;
    static std::uint64_t nextSerial()
    {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }

    // The image is byte-packed; read through memcpy so no access is misaligned.
    static std::uint32_t u32(const std::uint8_t* p)
    {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
};

template <typename hash_function>
std::size_t cdbpp_base<hash_function>::open(const void* image, std::size_t imageSize, bool ownImage)
{
    const std::uint8_t* p = static_cast<const std::uint8_t*>(image);
    if (imageSize < CDBPP_HEADER_SIZE)
        throw cdbpp_exception("The memory image is smaller than a chunk header.");
    if (u32(p) != CDBPP_CHUNK_ID) throw cdbpp_exception("Incorrect chunk header");
    if (u32(p + 12) != CDBPP_BYTE_ORDER_MARK) throw cdbpp_exception("Inconsistent byte order");
    const std::uint32_t chunkSize = u32(p + 4);
    if (chunkSize > imageSize) throw cdbpp_exception("The memory image is smaller than a chunk size.");
    // A table reaching past the chunk would make find read outside the image.
    for (std::uint32_t i = 0; i < CDBPP_NUM_TABLES; ++i) {
        const std::uint64_t offset = u32(p + 16 + 8 * i);
        const std::uint64_t slots = u32(p + 20 + 8 * i);
        if (offset != 0 && (offset < CDBPP_HEADER_SIZE || offset + 8 * slots > chunkSize))
            throw cdbpp_exception("A hash table lies outside the chunk.");
    }
    buffer = p;
    size = static_cast<std::uint32_t>(imageSize);
    own = ownImage;
    count = 0;
    for (std::uint32_t i = 0; i < CDBPP_NUM_TABLES; ++i) {
        const std::uint32_t offset = u32(p + 16 + 8 * i);
        const std::uint32_t slots = u32(p + 20 + 8 * i);
        tables[i] = offset != 0 ? table_t{slots, p + offset} : table_t{0, nullptr};
        count += slots / 2;
    }
    openSerial = nextSerial();
    return chunkSize;
}

template <typename hash_function>
const void* cdbpp_base<hash_function>::find(const void* key, std::size_t keySize,
                                            std::size_t* valueSize) const
{
    const std::uint32_t h = hash_function()(key, keySize);
    const table_t& t = tables[h & 0xff];
    if (t.num != 0 && t.buckets != nullptr) {
        std::uint32_t k = (h >> 8) % t.num;
        // Bounded by the slot count so a table without an empty slot cannot hang us.
        for (std::uint32_t probes = 0; probes < t.num; ++probes) {
            const std::uint8_t* slot = t.buckets + 8 * static_cast<std::size_t>(k);
            const std::uint32_t offset = u32(slot + 4);
            if (offset == 0) break;
            if (u32(slot) == h && std::uint64_t(offset) + 4 <= size) {
                const std::uint8_t* record = buffer + offset;
                const std::uint64_t recordKeySize = u32(record);
                const std::uint64_t valueAt = std::uint64_t(offset) + 4 + recordKeySize + 4;
                if (recordKeySize == keySize && valueAt <= size &&
                    std::memcmp(record + 4, key, keySize) == 0) {
                    const std::uint32_t vsize = u32(record + 4 + keySize);
                    if (valueAt + vsize <= size) {
                        if (valueSize) *valueSize = vsize;
                        return record + 4 + keySize + 4;
                    }
                }
            }
            k = (k + 1) % t.num;
        }
    }
    if (valueSize) *valueSize = 0;
    return nullptr;
}

extern template class cdbpp_base<murmurhash2>;

}  // namespace cdbpp

// The game's archive reader.
typedef cdbpp::cdbpp_base<cdbpp::murmurhash2> Archive;

extern Archive* g_pArchive;

// The archive image embedded in the executable (kolo_archive); read-only data.
extern "C" const unsigned char kolo_archive_image[];
extern "C" const std::uint32_t kolo_archive_image_size;
