/*
 * Checks the hash function and the archive reader against small images assembled byte by byte, and
 * against the archive embedded in the program. ImageMaker lays down records first, then the tables
 * that refer to them by offset, and finish() seals the image with its size. An Archive reads those
 * bytes in place, so the maker has to outlive it. The low byte of a key's hash names its table and
 * the bits above choose the slot where probing starts, which is how the lookup cases steer a key
 * to a chosen slot. lookup() turns an answer into a string to compare.
 */
#include "archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using cdbpp::cdbpp_exception;
using cdbpp::murmurhash2;

// Straight transcription of the hash rule, written apart from the game's code.
std::uint32_t referenceHash(const std::string& key)
{
    const std::uint32_t m = 0x5bd1e995;
    // The length goes into the starting value, so keys that differ in length start from different
    // states even when their bytes agree.
    std::uint32_t h = 0x87654321u ^ static_cast<std::uint32_t>(key.size());
    std::size_t i = 0;
    for (; i + 4 <= key.size(); i += 4) {
        std::uint32_t k = 0;
        // Taking the highest byte first builds a little-endian word on any machine: "abcd" gives
        // 0x64636261.
        for (int b = 3; b >= 0; --b)
            k = (k << 8) | static_cast<unsigned char>(key[i + b]);
        k *= m;
        k ^= k >> 24;
        k *= m;
        // Multiplication binds tighter than ^, so this is (h * m) ^ k.
        h = h * m ^ k;
    }
    const std::size_t tail = key.size() - i;
    for (std::size_t t = tail; t-- > 0;) {
        // The sign extension matters for bytes from 0x80 up: 0x80 becomes 0xffffff80, so at t = 0
        // it flips the upper 24 bits of h as well as the low byte.
        const std::int32_t s = static_cast<signed char>(key[i + t]);
        h ^= static_cast<std::uint32_t>(s) << (8 * t);
    }
    // A key whose length is a multiple of four skips this multiplication; "abcd" goes from its one
    // word straight to the final mixing.
    if (tail) h *= m;
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

std::uint32_t hashOf(const std::string& key)
{
    return murmurhash2()(key.data(), key.size());
}

// Fixed values catch a mistake that the game's hash and the reference might share. The keys cover
// tails of zero to three bytes, with and without a whole word before them.
TEST(MurmurHash2, KnownValues)
{
    struct Case {
        std::string key;
        std::uint32_t hash;
    };
    const Case cases[] = {
        {"", 0x6bf73688},
        {"a", 0x0dfe7067},
        {"ab", 0x6c4d635e},
        {"abc", 0xed47313c},
        {"abcd", 0xa0477cad},
        {"field.obj", 0x0cb93e4f},
        {"KST32B.TXT_4e00", 0x77e1305b},
        {"tumblox.wav", 0x033c996c},
        // Tail bytes >= 0x80 are sign-extended (unsigned tails would give
        // 0xde37b2bf, 0x81a83649, 0xc915c051, 0xb3d0c221, 0x89a343bd).
        {"\x80", 0x69dee39b},
        {"a\xff", 0x1271ef50},
        {"ab\x80", 0xb35f7cc5},
        {"abcd\xfe\x7f\x80", 0x197d77d3},
        {"\xe5\x91\xbd", 0x8befda0c},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hashOf(c.key), c.hash) << "key of " << c.key.size() << " bytes";
}

TEST(MurmurHash2, MatchesReferenceOnRandomBytes)
{
    // The fixed seed makes a failure repeatable. Lengths run from 0 to 23, that is zero to five
    // whole words with every tail length from 0 to 3.
    std::mt19937 rng(7);
    for (int n = 0; n < 2000; ++n) {
        std::string key(rng() % 24, '\0');
        for (char& c : key)
            c = static_cast<char>(rng());
        ASSERT_EQ(hashOf(key), referenceHash(key)) << "length " << key.size();
    }
}

// Hand-made images: a header, records and tables placed exactly where a case wants them.
class ImageMaker {
public:
    // The table references start as zeros, which stands for "no table", and the chunk size at byte
    // 4 stays zero until finish() fills it in.
    ImageMaker() : bytes(cdbpp::CDBPP_HEADER_SIZE, 0)
    {
        set(0, cdbpp::CDBPP_CHUNK_ID);
        set(8, 1);
        set(12, cdbpp::CDBPP_BYTE_ORDER_MARK);
    }
    // Writing at bytes.size() appends a word and writing below it patches one in place. Growth may
    // move the storage, so a pointer into bytes does not survive a later call.
    void set(std::size_t at, std::uint32_t v)
    {
        if (bytes.size() < at + 4) bytes.resize(at + 4);
        std::memcpy(&bytes[at], &v, 4);
    }
    // A record is the key size, the key, the value size and the value, without padding: "k" with
    // "v" takes 4 + 1 + 4 + 1 = 10 bytes. The returned offset is what a slot has to hold.
    std::uint32_t record(const std::string& key, const std::string& value)
    {
        const std::uint32_t at = static_cast<std::uint32_t>(bytes.size());
        set(at, static_cast<std::uint32_t>(key.size()));
        bytes.insert(bytes.end(), key.begin(), key.end());
        set(bytes.size(), static_cast<std::uint32_t>(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        return at;
    }
    // Table t with the given slots {hash, offset}; returns nothing, fixes the reference.
    void table(std::uint32_t t, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& slots)
    {
        set(16 + 8 * t, static_cast<std::uint32_t>(bytes.size()));
        set(20 + 8 * t, static_cast<std::uint32_t>(slots.size()));
        // The reference is written before the slots because bytes.size() is the table's start only
        // until the first slot is appended.
        for (const auto& s : slots) {
            set(bytes.size(), s.first);
            set(bytes.size(), s.second);
        }
    }
    // Call this after the last record or table, or the stored size falls short of the image. The
    // result is the maker's own vector, so a case can still alter it.
    std::vector<std::uint8_t>& finish()
    {
        set(4, static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }
    std::vector<std::uint8_t> bytes;
};

std::string lookup(const Archive& a, const std::string& key, std::size_t* size = nullptr)
{
    // An arbitrary non-zero start value shows that a miss really writes zero to the size.
    std::size_t vsize = 12345;
    const void* v = a.find(key.data(), key.size(), &vsize);
    if (size) *size = vsize;
    if (!v) {
        EXPECT_EQ(vsize, 0u);
        return "<absent>";
    }
    return std::string(static_cast<const char*>(v), vsize);
}

TEST(ArchiveOpen, RejectsBadImagesWithTheirMessages)
{
    struct Case {
        const char* name;
        void (*spoil)(std::vector<std::uint8_t>&);
        const char* message;
    };
    const Case cases[] = {
        {"one byte short of a header",
         [](std::vector<std::uint8_t>& b) { b.resize(cdbpp::CDBPP_HEADER_SIZE - 1); },
         "The memory image is smaller than a chunk header."},
        {"wrong identifier", [](std::vector<std::uint8_t>& b) { b[3] = '-'; }, "Incorrect chunk header"},
        {"big-endian mark",
         [](std::vector<std::uint8_t>& b) {
             // The byte order mark with its four bytes reversed, as a machine of the other byte
             // order would have stored it.
             const std::uint32_t swapped = 0x71534462;
             std::memcpy(&b[12], &swapped, 4);
         },
         "Inconsistent byte order"},
        {"chunk size past the image", [](std::vector<std::uint8_t>& b) { b.pop_back(); },
         "The memory image is smaller than a chunk size."},
        {"table past the chunk",
         [](std::vector<std::uint8_t>& b) {
             // Byte 20 holds the slot count of table 0. Raising it from 2 to 1000 claims 8000
             // bytes of slots where the image has 16.
             const std::uint32_t slots = 1000;
             std::memcpy(&b[20], &slots, 4);
         },
         "A hash table lies outside the chunk."},
    };
    for (const Case& c : cases) {
        ImageMaker maker;
        const std::uint32_t rec = maker.record("k", "v");
        maker.table(0, {{0, rec}, {0, 0}});
        std::vector<std::uint8_t> image = maker.finish();
        // The damage comes after finish(), so the image is consistent except for the one spoiled
        // spot and the expected message cannot come from another check.
        c.spoil(image);
        Archive a;
        try {
            a.open(image.data(), image.size());
            ADD_FAILURE() << c.name << ": opened";
        } catch (const std::logic_error& e) {  // cdbpp_exception is an invalid_argument
            // Catching the base class and then testing the type proves two things: the reader's
            // own exception was thrown, and code that handles std::logic_error receives it too.
            EXPECT_NE(dynamic_cast<const cdbpp_exception*>(&e), nullptr) << c.name;
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(a.buffer, nullptr) << c.name << ": a failed open must leave the reader empty";
    }
}

TEST(ArchiveOpen, ResolvesTablesAndCounts)
{
    ImageMaker maker;
    const std::uint32_t rec = maker.record("k", "v");
    maker.table(3, {{0, 0}, {0, rec}});
    maker.table(200, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    maker.set(20 + 8 * 9, 6);  // slots given without a table: still counted
    std::vector<std::uint8_t>& image = maker.finish();
    image.resize(image.size() + 10);  // a larger buffer than the chunk is fine
    Archive a;
    // The result is the chunk size from the header, without the ten extra bytes, whereas a.size
    // keeps the length that was passed in.
    EXPECT_EQ(a.open(image.data(), image.size()), image.size() - 10);
    EXPECT_EQ(a.size, image.size());
    EXPECT_FALSE(a.own);
    // The count is half the slots of each reference: 2 / 2 for table 3, 4 / 2 for table 200 and 6
    // / 2 for table 9.
    EXPECT_EQ(a.count, 1u + 2u + 3u);
    EXPECT_EQ(a.tables[3].num, 2u);
    // Table 3 begins right behind the only record, whose four parts take 10 bytes.
    EXPECT_EQ(a.tables[3].buckets, image.data() + rec + 10);
    EXPECT_EQ(a.tables[9].num, 0u);
    EXPECT_EQ(a.tables[9].buckets, nullptr);
    EXPECT_EQ(a.tables[0].buckets, nullptr);
}

TEST(ArchiveOpen, OwnedImageIsDeletedWithTheReader)
{
    ImageMaker maker;
    const std::vector<std::uint8_t>& image = maker.finish();
    // The reader gets a separate heap copy because the maker's vector frees its own bytes; handing
    // those over would free them twice.
    std::uint8_t* copy = new std::uint8_t[image.size()];
    std::memcpy(copy, image.data(), image.size());
    {
        Archive a;
        a.open(copy, image.size(), true);
        EXPECT_TRUE(a.own);
    }  // LeakSanitizer reports the copy if the reader forgot it
}

// A key named prefix<i> whose home slot in an n-slot table is the given one.
std::string keyWithHome(const std::string& prefix, std::uint32_t n, std::uint32_t home)
{
    // The bits above the low byte give the home slot. The search has no limit, so home must be
    // less than n or the loop does not end.
    for (int i = 0;; ++i) {
        const std::string k = prefix + std::to_string(i);
        if ((hashOf(k) >> 8) % n == home) return k;
    }
}

TEST(ArchiveFind, ProbesPastLookalikesAndWrapsAround)
{
    const std::uint32_t n = 8;
    const std::string key = keyWithHome("wanted", n, n - 2);
    const std::uint32_t h = hashOf(key);
    std::string sameLength = key;
    // Flipping the lowest bit of the last digit keeps the length, so just the byte comparison can
    // tell this key from the wanted one.
    sameLength.back() ^= 1;
    ImageMaker maker;
    const std::uint32_t longer = maker.record(key + "!", "no");
    const std::uint32_t differing = maker.record(sameLength, "no");
    const std::uint32_t other = maker.record("other", "no");
    const std::uint32_t target = maker.record(key, "found");
    // From the home slot on: stored hash equal to h but a longer key, another
    // hash, stored hash h with one differing byte, then the record itself at
    // slot 1, reached only by wrapping past the last slot.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots(n, {0, 0});
    slots[n - 2] = {h, longer};
    // Flipping bit 8 leaves the low byte alone, so this hash still belongs to the same table. Its
    // home moves from slot 6 to slot 7, which is where it is stored.
    slots[n - 1] = {h ^ 0x100, other};
    slots[0] = {h, differing};
    slots[1] = {h, target};
    maker.table(h & 0xff, slots);
    const std::vector<std::uint8_t>& image = maker.finish();
    const Archive a(image.data(), image.size());
    std::size_t size = 0;
    EXPECT_EQ(lookup(a, key, &size), "found");
    EXPECT_EQ(size, 5u);
    // The value starts behind the key size, the key and the value size. The call also shows that
    // the size pointer may be null.
    EXPECT_EQ(a.find(key.data(), key.size(), nullptr), image.data() + target + 4 + key.size() + 4)
        << "the value is used in place";
}

TEST(ArchiveFind, AbsentKeys)
{
    const std::uint32_t n = 4;
    const std::string key = keyWithHome("absent", n, n - 1);
    const std::uint32_t h = hashOf(key);
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> slots;  // offset 1 = the key's own record
    };
    // The key's home is slot 3, the last of four. In the slots, 2 stands for the filler's record
    // and 0 for an empty slot, since real offsets are known only once the records are laid down.
    const Case cases[] = {
        // Wraps from the last slot over slot 0 and stops at the empty slot 1,
        // never reaching the key's record behind it.
        {"probe ends at first empty slot after wrapping", {{h, 2}, {0, 0}, {h, 1}, {h ^ 0x100, 2}}},
        // A table with no empty slot (never written by the packer) must not hang.
        {"full table", {{h ^ 0x100, 2}, {h ^ 0x100, 2}, {h ^ 0x100, 2}, {h ^ 0x100, 2}}},
        {"key's table empty", {}},
    };
    for (const Case& c : cases) {
        ImageMaker maker;
        const std::uint32_t own = maker.record(key, "value");
        const std::uint32_t filler = maker.record("filler", "y");
        std::vector<std::pair<std::uint32_t, std::uint32_t>> slots = c.slots;
        for (auto& s : slots)
            s.second = s.second == 1 ? own : s.second == 2 ? filler : 0;
        // Without slots no reference is written, so the key's table keeps its zero offset and zero
        // count.
        if (!slots.empty()) maker.table(h & 0xff, slots);
        const std::vector<std::uint8_t>& image = maker.finish();
        const Archive a(image.data(), image.size());
        EXPECT_EQ(lookup(a, key), "<absent>") << c.name;
    }
}

TEST(ArchiveFind, EmptyKey)
{
    // The hash is 0x6bf73688, so the empty key belongs to table 0x88 and, with two slots, to slot
    // 0.
    const std::uint32_t h = hashOf("");
    EXPECT_EQ(h, referenceHash(""));
    for (bool stored : {false, true}) {
        ImageMaker maker;
        const std::uint32_t rec = maker.record("", "nothing");
        const std::uint32_t other = maker.record("x", "y");
        std::vector<std::pair<std::uint32_t, std::uint32_t>> slots(2, {0, 0});
        // Both variants store the hash of the empty key. When the record belongs to "x", comparing
        // zero bytes would succeed, so the key sizes 1 and 0 have to be compared too.
        slots[(h >> 8) % 2] = stored ? std::make_pair(h, rec) : std::make_pair(h, other);
        maker.table(h & 0xff, slots);
        const std::vector<std::uint8_t>& image = maker.finish();
        const Archive a(image.data(), image.size());
        EXPECT_EQ(lookup(a, ""), stored ? "nothing" : "<absent>");
    }
}

TEST(ArchiveFind, RecordsOutsideTheImageAreNotRead)
{
    // Corrupt slots pointing at or past the end must not be followed.
    const std::string key = keyWithHome("k", 4, 0);
    const std::uint32_t h = hashOf(key);
    ImageMaker maker;
    const std::uint32_t rec = maker.record(key, "v");
    maker.set(rec, 0x7fffffff);  // the record's key size now runs off the image
    // Taken before table() appends its slots, this is the offset at which the table will start.
    const std::uint32_t tableAt = static_cast<std::uint32_t>(maker.bytes.size());
    // The table takes 32 bytes and ends the image, so tableAt + 30 leaves two bytes where a
    // four-byte key size should be. The empty fourth slot ends the probe once the three bad ones
    // are passed over.
    maker.table(h & 0xff, {{h, rec}, {h, 0xfffffff0}, {h, tableAt + 30}, {0, 0}});
    const std::vector<std::uint8_t>& image = maker.finish();
    const Archive a(image.data(), image.size());
    EXPECT_EQ(lookup(a, key), "<absent>");
}

const Archive& embedded()
{
    // The embedded image is opened on first use and the same reader serves the later tests.
    static const Archive archive(kolo_archive_image, kolo_archive_image_size);
    return archive;
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + 4);
}

TEST(EmbeddedArchive, HeaderMatchesTheImage)
{
    std::uint32_t chunkSize = 0;
    std::memcpy(&chunkSize, kolo_archive_image + 4, 4);
    EXPECT_EQ(chunkSize, kolo_archive_image_size);
    EXPECT_EQ(0, std::memcmp(kolo_archive_image, "CDB+", 4));
}

// Builds the expected file from its rule: eight header words, 81 points of two floats and 288
// indices, or 32 + 648 + 1152 = 1832 bytes. The header repeats the counts 81 and 288 and the
// offsets 32 and 680 of the two blocks.
TEST(EmbeddedArchive, FloorGridRecordByteForByte)
{
    std::vector<std::uint8_t> expected;
    for (std::uint32_t v : {1832u, 1u, 81u, 32u, 1u, 288u, 32u + 8 * 81, 0u})
        putU32(expected, v);
    // Points form a 9 by 9 grid from -40 to 40 in steps of 10, with the second coordinate running
    // fastest: point 1 is (-40, -30) and point 9 is (-30, -40).
    for (int k = 0; k < 81; ++k) {
        for (float c : {-40.0f + 10 * (k / 9), -40.0f + 10 * (k % 9)}) {
            std::uint32_t bits;
            std::memcpy(&bits, &c, 4);
            putU32(expected, bits);
        }
    }
    // Index pairs for the 72 segments along the second coordinate: 0-1, 1-2 and so on, up to
    // 79-80.
    for (std::uint32_t i = 0; i < 9; ++i)
        for (std::uint32_t j = 0; j < 8; ++j)
            for (std::uint32_t v : {9 * i + j, 9 * i + j + 1})
                putU32(expected, v);
    // The 72 segments along the first coordinate join points nine apart, starting with 0-9 and
    // 9-18.
    for (std::uint32_t j = 0; j < 9; ++j)
        for (std::uint32_t i = 0; i < 8; ++i)
            for (std::uint32_t v : {9 * i + j, 9 * (i + 1) + j})
                putU32(expected, v);
    ASSERT_EQ(expected.size(), 1832u);

    std::size_t size = 0;
    const auto* value = static_cast<const std::uint8_t*>(embedded().find("field.obj", 9, &size));
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(std::vector<std::uint8_t>(value, value + size), expected);
}

TEST(EmbeddedArchive, HoldsEverySoundAsCanonicalWav)
{
    const char* const names[] = {
        "tumblox.wav", "ne4.wav",       "sakura.wav",  "tt.wav",        "hit1.wav",     "suberi.wav",
        "hit4.wav",    "fire.wav",      "fall.wav",    "powerfull.wav", "result.wav",   "result_high.wav",
        "kaki.wav",    "revirth.wav",   "suberie.wav", "bgm.wav",       "bgm_fast.wav", "clear.wav",
        "click.wav",   "countdown.wav", "enter.wav",   "gameover.wav",  "hit2.wav",     "hurry.wav",
        "miss.wav",    "nagu.wav",      "ne2.wav",     "newrecord.wav", "start.wav",
    };
    for (const char* name : names) {
        std::size_t size = 0;
        const auto* wav = static_cast<const std::uint8_t*>(embedded().find(name, std::strlen(name), &size));
        ASSERT_NE(wav, nullptr) << name;
        // Has to come before the comparisons below, which read up to byte 43.
        ASSERT_GE(size, 44u) << name;
        EXPECT_EQ(0, std::memcmp(wav, "RIFF", 4)) << name;
        EXPECT_EQ(0, std::memcmp(wav + 8, "WAVEfmt ", 8)) << name;
        EXPECT_EQ(0, std::memcmp(wav + 36, "data", 4)) << name;
        std::uint32_t samples = 0;
        std::memcpy(&samples, wav + 40, 4);
        // The samples may end before the file does, but the stated size must not reach past it.
        EXPECT_LE(44u + samples, size) << name << ": the game reads the sample count at offset 40";
    }
}

TEST(EmbeddedArchive, SpaceHasNoGlyph)
{
    // The preset size shows that a miss clears it. The length 15 leaves out the terminator, as
    // stored keys have none.
    std::size_t size = 99;
    EXPECT_EQ(embedded().find("KST32B.TXT_0020", 15, &size), nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace
