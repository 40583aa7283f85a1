/*
 * Builds and checks the fixed header byte by byte, least significant byte first, so the result
 * does not depend on the machine's byte order. encode appends the fields in file order, and
 * decodeCanonical reads the same offsets back and refuses other layouts. write stores an encoded
 * image whole, and readFile loads a file without looking at its contents.
 */
#include "wav.h"

#include <cstdio>
#include <cstring>

namespace wav {
namespace {

// 22050 is 0x5622 and comes out as the bytes 22 56 00 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putTag(std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Reads four bytes without a bounds check, so the caller must know they exist. Widening to
// unsigned before the shift keeps a high top byte out of a sign bit.
std::uint32_t get32(const std::vector<std::uint8_t>& in, std::size_t at)
{
    return std::uint32_t(in[at]) | std::uint32_t(in[at + 1]) << 8 | std::uint32_t(in[at + 2]) << 16 |
           std::uint32_t(in[at + 3]) << 24;
}

std::uint16_t get16(const std::vector<std::uint8_t>& in, std::size_t at)
{
    return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
}

bool tagAt(const std::vector<std::uint8_t>& in, std::size_t at, const char* tag)
{
    return std::memcmp(in.data() + at, tag, 4) == 0;
}

}  // namespace

std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& samples)
{
    const auto n = static_cast<std::uint32_t>(samples.size());
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderBytes + samples.size());
    putTag(out, "RIFF");
    // Counts the bytes after this field: 44 - 8 = 36 of header plus the samples. Four samples give
    // 40 here and a 48-byte image.
    put32(out, 36 + n);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kSampleRate);
    put32(out, kSampleRate);  // bytes per second
    put16(out, 1);            // block align
    put16(out, 8);            // bits per sample
    putTag(out, "data");
    put32(out, n);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

bool write(const std::string& path, const std::vector<std::uint8_t>& samples)
{
    const std::vector<std::uint8_t> image = encode(samples);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may be written only then.
    return std::fclose(f) == 0 && ok;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Cleared only once the file is open, so a failed open leaves bytes unchanged.
    bytes.clear();
    std::uint8_t buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + got);
    std::fclose(f);
    return true;
}

bool decodeCanonical(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& samples,
                     std::string& why)
{
    // Cleared first so that a refusal leaves no samples; in must therefore be a different vector.
    samples.clear();
    // This check precedes the others because they read fixed offsets up to byte 43. The comma sets
    // why and then returns false.
    if (in.size() < kHeaderBytes) return why = "shorter than a 44-byte header", false;
    if (!tagAt(in, 0, "RIFF")) return why = "no RIFF tag", false;
    if (!tagAt(in, 8, "WAVE")) return why = "no WAVE tag", false;
    if (!tagAt(in, 12, "fmt ")) return why = "format chunk not at byte 12", false;
    if (get32(in, 16) != 16) return why = "format chunk is not 16 bytes", false;
    if (get16(in, 20) != 1) return why = "not PCM", false;
    if (get16(in, 22) != 1) return why = "not mono", false;
    if (get32(in, 24) != kSampleRate) return why = "sample rate is not 22050", false;
    if (get32(in, 28) != kSampleRate) return why = "byte rate is not 22050", false;
    if (get16(in, 32) != 1) return why = "block align is not 1", false;
    if (get16(in, 34) != 8) return why = "not 8 bits per sample", false;
    if (!tagAt(in, 36, "data")) return why = "data chunk not at byte 36", false;
    const std::uint32_t n = get32(in, 40);
    if (n == 0) return why = "no samples", false;
    // An odd chunk would need a RIFF pad byte after the samples.
    if (n % 2 != 0) return why = "odd data size", false;
    if (in.size() != kHeaderBytes + n) return why = "data size does not match the file size", false;
    if (get32(in, 4) != 36 + n) return why = "RIFF size does not match the data size", false;
    samples.assign(in.begin() + kHeaderBytes, in.end());
    return true;
}

}  // namespace wav
