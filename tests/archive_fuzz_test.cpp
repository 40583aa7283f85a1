// The archive reader over damaged images: seeded mutations of a packed image
// (and of the game's own) must end in one of the reader's errors or in
// lookups that stay inside the image. Under AddressSanitizer any read past the
// image is a failure too; each mutant lives in a buffer of exactly its size.
#include "archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "image.h"

namespace {

const std::set<std::string> READER_ERRORS = {
    "The memory image is smaller than a chunk header.",
    "Incorrect chunk header",
    "Inconsistent byte order",
    "The memory image is smaller than a chunk size.",
    "A hash table lies outside the chunk.",
};

std::vector<std::string> sampleKeys()
{
    std::vector<std::string> keys = {"field.obj", "tumblox.wav", "hit1.wav", "", "a", "KST32B.TXT_4e00",
                                     "KST32B.TXT_0041", std::string("\x80\xff\x01", 3)};
    for (int i = 0; i < 40; ++i)
        keys.push_back("key" + std::to_string(i * 7919));
    return keys;
}

std::vector<std::uint8_t> packedImage(const std::vector<std::string>& keys)
{
    std::vector<pack::PackRecord> records;
    for (std::size_t i = 0; i < keys.size(); ++i)
        records.push_back({keys[i], std::vector<std::uint8_t>(i % 13 * 5, static_cast<std::uint8_t>(i))});
    return pack::buildImage(records);
}

std::uint32_t u32At(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One damage to the image, of a kind that the reader must survive. Whole-
// word damage goes where it hurts: the header, the table references, the
// slots, and the size fields of the records.
class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : m_random(seed) {}

    void damage(std::vector<std::uint8_t>& image)
    {
        const std::size_t size = image.size();
        // A short image has no header or records to aim at.
        const bool whole = size >= cdbpp::CDBPP_HEADER_SIZE + 4;
        switch (whole ? pick(7) : 4 + pick(3)) {
            case 0:  // one flipped bit anywhere
                image[pick(size)] ^= static_cast<std::uint8_t>(1u << pick(8));
                break;
            case 1:  // a word of the header or of the table references
                putWord(image, 4 * pick(cdbpp::CDBPP_HEADER_SIZE / 4), size);
                break;
            case 2: {  // a slot of a table the image uses
                const std::uint32_t t = pick(cdbpp::CDBPP_NUM_TABLES);
                const std::uint32_t offset = u32At(&image[16 + 8 * t]);
                const std::uint32_t slots = u32At(&image[20 + 8 * t]);
                if (offset != 0 && slots != 0 && std::uint64_t(offset) + 8 * slots <= size)
                    putWord(image, offset + 8 * pick(slots) + 4 * pick(2), size);
                break;
            }
            case 3:  // a record's key or value size, somewhere in the records
                putWord(image, cdbpp::CDBPP_HEADER_SIZE + pick(size - cdbpp::CDBPP_HEADER_SIZE - 3), size);
                break;
            case 4:  // cut short
                image.resize(pick(size));
                break;
            case 5:  // longer, with noise
                for (std::uint32_t n = 1 + pick(64); n > 0; --n)
                    image.push_back(static_cast<std::uint8_t>(m_random()));
                break;
            default:  // a run of random bytes
                if (size == 0) break;
                for (std::size_t at = pick(size), n = 1 + pick(16); n > 0 && at < size; --n, ++at)
                    image[at] = static_cast<std::uint8_t>(m_random());
                break;
        }
    }

    std::uint32_t pick(std::size_t bound) { return bound == 0 ? 0 : m_random() % bound; }

private:
    // An unlucky value: zero, one, the edges of the image or of 32 bits, or
    // any offset inside the image.
    void putWord(std::vector<std::uint8_t>& image, std::size_t at, std::size_t size)
    {
        const std::uint32_t s = static_cast<std::uint32_t>(size);
        const std::uint32_t values[] = {0,          1,          2,          s - 1,       s,
                                        s + 1,      s - 4,      0x7fffffff, 0x80000000u, 0xffffffffu,
                                        0xfffffff8, pick(size), 2064,       8,           1u << 28};
        const std::uint32_t v = values[pick(std::size(values))];
        if (at + 4 <= image.size()) std::memcpy(&image[at], &v, 4);
    }

    std::mt19937 m_random;
};

// Opens the image and looks every key up; a found value must lie inside the
// image. Returns the reader's error, or "" when it opened.
std::string openAndLookUp(const std::uint8_t* image, std::size_t size, const std::vector<std::string>& keys)
{
    try {
        Archive archive;
        archive.open(image, size);
        for (const std::string& key : keys) {
            std::size_t valueSize = 7;
            const auto* value = static_cast<const std::uint8_t*>(archive.find(key.data(), key.size(), &valueSize));
            if (value == nullptr) {
                EXPECT_EQ(valueSize, 0u);
                continue;
            }
            const bool inside = value >= image && value <= image + size && valueSize <= size_t(image + size - value);
            EXPECT_TRUE(inside) << "value of " << key << " outside the image";
            if (!inside) return "outside";
            volatile std::uint8_t sum = 0;  // read it all: the sanitizer checks each byte
            for (std::size_t i = 0; i < valueSize; ++i)
                sum += value[i];
        }
        return "";
    } catch (const cdbpp::cdbpp_exception& e) {
        EXPECT_EQ(READER_ERRORS.count(e.what()), 1u) << e.what();
        return e.what();
    }
}

TEST(ArchiveFuzz, DamagedPackedImagesFailWithTheirErrorsOrStayInside)
{
    const std::vector<std::string> keys = sampleKeys();
    const std::vector<std::uint8_t> original = packedImage(keys);
    std::vector<std::string> lookups = keys;
    for (int i = 0; i < 40; ++i)
        lookups.push_back("absent" + std::to_string(i));

    Mutator mutator(20261215);
    std::map<std::string, int> outcomes;
    for (int round = 0; round < 10000; ++round) {
        std::vector<std::uint8_t> mutant = original;
        for (std::uint32_t n = 1 + mutator.pick(3); n > 0; --n)
            mutator.damage(mutant);
        // Exactly the mutant's size, so that the sanitizer sees a read one past it.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[mutant.size()]);
        if (!mutant.empty()) std::memcpy(exact.get(), mutant.data(), mutant.size());
        const std::string outcome = openAndLookUp(exact.get(), mutant.size(), lookups);
        outcomes[outcome] += 1;
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
    for (const auto& [outcome, count] : outcomes)
        RecordProperty(outcome.empty() ? "opened" : outcome, count);
    // Every error was reached, and damaged images that still opened were looked into.
    for (const std::string& error : READER_ERRORS)
        EXPECT_GT(outcomes[error], 0) << error;
    EXPECT_GT(outcomes[""], 0);
}

TEST(ArchiveFuzz, DamagedGameArchiveFailsWithItsErrorsOrStaysInside)
{
    std::vector<std::string> keys = sampleKeys();
    for (int c = 0x3041; c < 0x3094; ++c) {
        char key[16];
        std::snprintf(key, sizeof key, "KST32B.TXT_%04x", c);
        keys.push_back(key);
    }
    const std::size_t size = kolo_archive_image_size;
    // One copy of the 7.9 MB image, damaged and mended in place each round.
    std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[size]);
    std::memcpy(image.get(), kolo_archive_image, size);
    std::mt19937 random(4096);
    const std::uint32_t tablesStart = u32At(kolo_archive_image + 16);
    std::map<std::string, int> outcomes;
    for (int round = 0; round < 300; ++round) {
        // Words of the header, of the tables at the end, or of the records.
        std::vector<std::pair<std::size_t, std::uint32_t>> saved;
        for (int n = 1 + random() % 3; n > 0; --n) {
            std::size_t at = 0;
            switch (random() % 3) {
                case 0:
                    at = 4 * (random() % (cdbpp::CDBPP_HEADER_SIZE / 4));
                    break;
                case 1:
                    at = tablesStart + 4 * (random() % ((size - tablesStart) / 4));
                    break;
                default:
                    at = cdbpp::CDBPP_HEADER_SIZE + random() % (tablesStart - cdbpp::CDBPP_HEADER_SIZE);
                    break;
            }
            saved.emplace_back(at, u32At(image.get() + at));
            const std::uint32_t values[] = {0, 0xffffffffu, static_cast<std::uint32_t>(size),
                                            static_cast<std::uint32_t>(random() % size)};
            std::memcpy(image.get() + at, &values[random() % 4], 4);
        }
        const std::size_t length = random() % 8 == 0 ? random() % size : size;
        outcomes[openAndLookUp(image.get(), length, keys)] += 1;
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            std::memcpy(image.get() + it->first, &it->second, 4);
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
    EXPECT_GT(outcomes[""], 0);
    EXPECT_EQ(std::memcmp(image.get(), kolo_archive_image, size), 0) << "every round mended its damage";
}

}  // namespace
