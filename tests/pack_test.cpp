/*
 * Builds archive images, mesh records and a silent sound in memory and checks their bytes. Records
 * go through pack::buildImage; expectWellFormed then walks the image by itself, and the round-trip
 * test looks the same keys up through Archive, so a mistake shared by writer and reader can still
 * show. Mesh text goes through pack::parseMeshText and is compared word by word, with malformed
 * text expected to raise PackError. The small readers at and words32 use host byte order, and the
 * expected values assume little-endian.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "archive.h"
#include "image.h"
#include "mesh_text.h"
#include "silence.h"

namespace {

using pack::PackError;
using pack::PackRecord;

// Copies one 32-bit word with memcpy, because keys of uneven length leave the words after them
// unaligned. Four bytes must remain from offset on.
std::uint32_t at(const std::vector<std::uint8_t>& b, std::size_t offset)
{
    std::uint32_t v;
    std::memcpy(&v, &b[offset], 4);
    return v;
}

// The low 8 bits choose one of the 256 tables, and h >> 8 gives the home slot within it.
std::uint32_t hashOf(const std::string& key)
{
    return cdbpp::murmurhash2()(key.data(), key.size());
}

std::string lowered(std::string s)
{
    // tolower is undefined for negative values other than EOF, and the random keys hold bytes such
    // as 0x80 that are negative where char is signed; hence the cast.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives exactly count records with distinct keys. Keys are 0 to 11 bytes long and values 0 to 39,
// so the empty key and empty values can occur too.
std::vector<PackRecord> randomRecords(std::mt19937& rng, std::size_t count)
{
    static const char alphabet[] = "abcXYZ._09\x80\xff";
    std::set<std::string> seen;
    std::vector<PackRecord> records;
    while (records.size() < count) {
        std::string key(rng() % 12, '\0');
        for (char& c : key)
            c = alphabet[rng() % (sizeof alphabet - 1)];
        // A repeated key is drawn again, because buildImage throws on duplicates.
        if (!seen.insert(key).second) continue;
        std::vector<std::uint8_t> value(rng() % 40);
        for (auto& b : value)
            b = static_cast<std::uint8_t>(rng());
        records.push_back({key, value});
    }
    return records;
}

// Checks the layout rules the game's reader relies on, independently of it.
void expectWellFormed(const std::vector<std::uint8_t>& image, const std::vector<PackRecord>& records)
{
    // A failed ASSERT leaves this function, so the walk below does not start on an image with a
    // wrong header.
    ASSERT_EQ(at(image, 0), cdbpp::CDBPP_CHUNK_ID);
    ASSERT_EQ(at(image, 4), image.size());
    EXPECT_EQ(at(image, 8), 1u);
    EXPECT_EQ(at(image, 12), 0x62445371u);

    // Records back to back from 2064, ascending case-insensitively.
    std::map<std::uint32_t, std::string> keyAt;
    // 2064 is 16 bytes of header and 256 table entries of 8 bytes.
    std::size_t p = cdbpp::CDBPP_HEADER_SIZE;
    std::string previous;
    std::vector<std::uint32_t> perTable(256, 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // A record is key size, key, value size and value, unpadded. Key "a.wav" with one value
        // byte takes 4 + 5 + 4 + 1 = 14 bytes.
        const std::uint32_t keySize = at(image, p);
        const std::string key(reinterpret_cast<const char*>(&image[p + 4]), keySize);
        if (i > 0) {
            // Equal is allowed: two keys that differ in case alone are the same once lowered.
            EXPECT_LE(lowered(previous), lowered(key)) << "record " << i;
        }
        keyAt[static_cast<std::uint32_t>(p)] = key;
        ++perTable[hashOf(key) & 0xff];
        previous = key;
        p += 4 + keySize + 4 + at(image, p + 4 + keySize);
    }

    // Then the tables in index order, each twice its record count, the last ending the image.
    for (std::uint32_t t = 0; t < 256; ++t) {
        const std::uint32_t offset = at(image, 16 + 8 * t);
        const std::uint32_t slots = at(image, 20 + 8 * t);
        // Twice as many slots as records leaves half of them empty, so a probe for an absent key
        // meets a free slot and can stop.
        ASSERT_EQ(slots, 2 * perTable[t]) << "table " << t;
        if (slots == 0) {
            EXPECT_EQ(offset, 0u) << "table " << t;
            continue;
        }
        ASSERT_EQ(offset, p) << "table " << t;
        // A record sits in the first free slot from its home, wrapping at the end. With 6 slots,
        // home 5 and the record in slot 1, slots 5 and 0 must be taken.
        for (std::uint32_t k = 0; k < slots; ++k) {
            const std::uint32_t h = at(image, p + 8 * k);
            const std::uint32_t rec = at(image, p + 8 * k + 4);
            // Offset 0 marks a free slot; it cannot be a record, as the first one starts at 2064.
            if (rec == 0) {
                EXPECT_EQ(h, 0u);
                continue;
            }
            // Has to come before keyAt[rec], which would insert an empty key for an unknown
            // offset.
            ASSERT_EQ(keyAt.count(rec), 1u) << "slot points into a record";
            EXPECT_EQ(h, hashOf(keyAt[rec]));
            EXPECT_EQ(h & 0xff, t);
            // First free slot: nothing empty between the home slot and this one.
            for (std::uint32_t j = (h >> 8) % slots; j != k; j = (j + 1) % slots)
                EXPECT_NE(at(image, p + 8 * j + 4), 0u) << "gap before slot " << k << " of table " << t;
        }
        p += 8 * slots;
    }
    EXPECT_EQ(p, image.size());
}

TEST(PackImage, RoundTripsThroughTheReader)
{
    std::mt19937 rng(2024);
    // 0 gives a bare 2064 byte image; 4000 averages more than 15 records a table, enough for slots
    // to collide and probes to run on.
    for (std::size_t count : {0u, 1u, 2u, 300u, 4000u}) {
        SCOPED_TRACE(count);
        const std::vector<PackRecord> records = randomRecords(rng, count);
        pack::ImageStats stats;
        const std::vector<std::uint8_t> image = pack::buildImage(records, &stats);
        EXPECT_EQ(stats.records, count);
        expectWellFormed(image, records);

        const Archive archive(image.data(), image.size());
        EXPECT_EQ(archive.count, count);
        for (const PackRecord& r : records) {
            std::size_t size = 0;
            const auto* v = static_cast<const std::uint8_t*>(archive.find(r.key.data(), r.key.size(), &size));
            // An empty value still has to be found: null means absent, and the length comes back
            // through size.
            ASSERT_NE(v, nullptr) << r.key;
            EXPECT_EQ(std::vector<std::uint8_t>(v, v + size), r.value) << r.key;
        }
        // "ABC" differs in case alone from "abc", which the alphabet can produce, so a lookup must
        // not fold case even though the record order does.
        for (const char* absent : {"absent", "ABC", "no such key"}) {
            const bool stored = std::any_of(records.begin(), records.end(),
                                            [&](const PackRecord& r) { return r.key == absent; });
            if (!stored) {
                EXPECT_EQ(archive.find(absent, std::strlen(absent), nullptr), nullptr) << absent;
            }
        }
    }
}

TEST(PackImage, OrdersCaseInsensitivelyAndKeepsCaseVariants)
{
    const std::vector<PackRecord> records = {{"miss.wav", {1}},
                                             {"KST32B.TXT_4e00", {2}},
                                             {"kaki.wav", {3}},
                                             {"Kaki.wav", {4}},
                                             {"field.obj", {5}}};
    const std::vector<std::uint8_t> image = pack::buildImage(records);
    std::vector<std::string> order;
    // Stops by count, since the tables follow the last record with no marker between.
    for (std::size_t p = cdbpp::CDBPP_HEADER_SIZE; order.size() < records.size();) {
        const std::uint32_t keySize = at(image, p);
        order.emplace_back(reinterpret_cast<const char*>(&image[p + 4]), keySize);
        p += 4 + keySize + 4 + at(image, p + 4 + keySize);
    }
    // Keys that are equal without case come in byte order: Kaki.wav precedes kaki.wav because K is
    // smaller than k, although the input has them the other way round.
    EXPECT_EQ(order,
              (std::vector<std::string>{"field.obj", "Kaki.wav", "kaki.wav", "KST32B.TXT_4e00", "miss.wav"}));
}

TEST(PackImage, RejectsDuplicateKeys)
{
    try {
        pack::buildImage({{"a.wav", {1}}, {"b.wav", {2}}, {"a.wav", {3}}});
        FAIL() << "duplicate packed";
    } catch (const PackError& e) {
        EXPECT_NE(std::string(e.what()).find("duplicate key 'a.wav'"), std::string::npos) << e.what();
    }
}

// Copies the bytes into 32-bit words; a tail shorter than four bytes is dropped.
std::vector<std::uint32_t> words32(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Gives a float's bits, so that it can stand in one list with the integer fields.
std::uint32_t bitsOf(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(PackMesh, BuildsFormatOneRecords)
{
    // Mixes in what the parser must accept: blank and comment lines, several pairs on one line, an
    // exponent, a carriage return before the newline and a mesh with nothing in it.
    std::istringstream text(
        "# two meshes\n"
        "\n"
        "mesh KST32B.TXT_0041\n"
        "v 0 0 7.5 31\n"
        "v -2.25 1e1\n"
        "s 0 1\n"
        "s 1 2 2 0\r\n"
        "end\n"
        "  # indented comment\n"
        "mesh empty\n"
        "end\n");
    const std::vector<PackRecord> records = pack::parseMeshText(text, "t.mesh");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].key, "KST32B.TXT_0041");
    // 32 bytes of header and 3 vertices of two floats make 56. Six 4-byte indices follow, so the
    // first word is 56 + 24 = 80.
    const std::uint32_t indexOffset = 32 + 8 * 3;
    EXPECT_EQ(words32(records[0].value), (std::vector<std::uint32_t>{indexOffset + 4 * 6,
                                                                     1,
                                                                     3,
                                                                     32,
                                                                     1,
                                                                     6,
                                                                     indexOffset,
                                                                     0,  //
                                                                     bitsOf(0),
                                                                     bitsOf(0),
                                                                     bitsOf(7.5f),
                                                                     bitsOf(31),
                                                                     bitsOf(-2.25f),
                                                                     bitsOf(10),
                                                                     0,
                                                                     1,
                                                                     1,
                                                                     2,
                                                                     2,
                                                                     0}));
    EXPECT_EQ(records[1].key, "empty");
    // No vertices and no indices: the header alone, with both offsets at its end, 32.
    EXPECT_EQ(words32(records[1].value), (std::vector<std::uint32_t>{32, 1, 0, 32, 1, 0, 32, 0}));
}

TEST(PackMesh, RejectsMalformedText)
{
    struct Case {
        const char* text;
        const char* error;  // expected part of the message
    };
    const Case cases[] = {
        {"v 1 2\n", "t.mesh:1: 'v' outside a mesh"},
        {"mesh a\nv 1 2 3\nend\n", "t.mesh:2: 'v' needs pairs"},
        {"mesh a\nv 1 x\nend\n", "t.mesh:2: bad coordinate 'x'"},
        {"mesh a\nv 1 inf\nend\n", "bad coordinate 'inf'"},
        {"mesh a\nv 0 0 1 1\ns 0 -1\nend\n", "t.mesh:3: bad vertex number '-1'"},
        {"mesh a\nv 0 0 1 1\ns 0 1.5\nend\n", "bad vertex number '1.5'"},
        {"mesh a\nv 0 0 1 1\ns 0 2\nend\n", "t.mesh:4: mesh a: vertex 2 of 2"},
        {"mesh a\nmesh b\nend\n", "t.mesh:2: 'mesh' before the 'end' of mesh a"},
        {"mesh\nend\n", "t.mesh:1: 'mesh' takes exactly one key"},
        {"mesh a b\nend\n", "'mesh' takes exactly one key"},
        {"end\n", "t.mesh:1: 'end' without 'mesh'"},
        {"mesh a\nend now\n", "'end' takes nothing"},
        {"mesh a\nf 1 2 3\nend\n", "t.mesh:2: unknown line 'f'"},
        {"# c\nmesh a\nv 0 0\n", "t.mesh:2: mesh a has no 'end'"},
    };
    for (const Case& c : cases) {
        std::istringstream text(c.text);
        try {
            pack::parseMeshText(text, "t.mesh");
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const PackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(PackSilence, IsACanonicalEightBitMonoWav)
{
    const std::vector<std::uint8_t> wav = pack::silentWav();
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(at(wav, 4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    const std::vector<std::uint32_t> fmt = {at(wav, 16), at(wav, 20), at(wav, 24), at(wav, 28), at(wav, 32)};
    // Each word holds little-endian fields. 0x00010001 is format 1 (PCM) with 1 channel;
    // 0x00080001 is 1 byte a frame and 8 bits a sample, so the byte rate equals the sample rate.
    EXPECT_EQ(fmt, (std::vector<std::uint32_t>{16, 0x00010001, 22050, 22050, 0x00080001}));
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(at(wav, 40), wav.size() - 44);
    // 8-bit WAV samples are unsigned, so silence is the midpoint 0x80, not 0.
    EXPECT_TRUE(std::all_of(wav.begin() + 44, wav.end(), [](std::uint8_t b) { return b == 0x80; }));
}

}  // namespace
