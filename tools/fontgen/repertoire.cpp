/*
 * Collects the UTF-16 code units a font should cover. The Japanese part comes from walking a 94 by
 * 94 table, encoding every cell as bytes and letting iconv tell which character, if any, it stands
 * for. The full repertoire adds fixed ranges and the caller's extras to this, then filters the
 * whole set at the end, so the order in which parts are added does not matter. Results are added
 * to the caller's container without clearing it.
 */
#include "repertoire.h"

#include <iconv.h>

#include <cerrno>
#include <iterator>

namespace {

// Decodes one multi-byte character with iconv; false when unmapped.
bool decodeOne(iconv_t cd, const unsigned char* bytes, size_t len, char16_t& out)
{
    // Puts the converter back in its initial state, so an earlier rejected sequence cannot affect
    // this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Room for four bytes limits len; the callers here pass 2.
    char in[4];
    for (size_t i = 0; i < len; ++i)
        in[i] = static_cast<char>(bytes[i]);
    unsigned char buf[16];
    char* inp = in;
    size_t inLeft = len;
    char* outp = reinterpret_cast<char*>(buf);
    size_t outLeft = sizeof buf;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return false;
    size_t produced = sizeof buf - outLeft;
    if (inLeft != 0 || produced != 2) return false;  // BMP code units only
    // Low byte first: 0x42 0x30 becomes 0x3042.
    out = static_cast<char16_t>(buf[0] | (buf[1] << 8));
    return true;
}

// Visits the JIS X 0208 cells (row 1..94, cell 1..94) encoded both as
// EUC-JP and as Shift_JIS so that both mappings of the few characters the
// two tables disagree on (wave dash, minus, yen/cent signs...) get glyphs.
bool collectJis(std::set<char16_t>& out, bool withCp932, std::string& error)
{
    // Naming the byte order keeps iconv from adding a byte order mark, which would push the output
    // past the two bytes decodeOne accepts.
    iconv_t euc = iconv_open("UTF-16LE", "EUC-JP");
    if (euc == reinterpret_cast<iconv_t>(-1)) {
        error = "iconv has no EUC-JP table";
        return false;
    }
    iconv_t sjis = reinterpret_cast<iconv_t>(-1);
    if (withCp932) {
        sjis = iconv_open("UTF-16LE", "CP932");
        if (sjis == reinterpret_cast<iconv_t>(-1)) {
            iconv_close(euc);
            error = "iconv has no CP932 table";
            return false;
        }
    }
    for (int row = 1; row <= 94; ++row) {
        for (int cell = 1; cell <= 94; ++cell) {
            // Row 4, cell 2 becomes the bytes a4 a2, which decode to U+3042.
            unsigned char e[2] = {static_cast<unsigned char>(0xa0 + row),
                                  static_cast<unsigned char>(0xa0 + cell)};
            char16_t u;
            bool inJis = decodeOne(euc, e, 2, u);
            if (inJis) out.insert(u);
            if (!withCp932 || !inJis) continue;  // CP932's own extensions stay out
            int j1 = 0x20 + row, j2 = 0x20 + cell;
            // Two rows share one lead byte, and the lead jumps from 0x9f to 0xe0 after j1 = 0x5e.
            // Row 4, cell 2 has j1 = 0x24 and j2 = 0x22, giving 82 a0.
            unsigned char s1 = static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 <= 0x5e ? 0x70 : 0xb0));
            // Odd rows fill the lower half of the trail bytes and step over 0x7f: j2 = 0x5f gives
            // 0x7e, 0x60 gives 0x80. Even rows start at 0x9f.
            unsigned char s2 = static_cast<unsigned char>(j2 + ((j1 & 1) ? (j2 < 0x60 ? 0x1f : 0x20) : 0x7e));
            unsigned char s[2] = {s1, s2};
            if (decodeOne(sjis, s, 2, u)) out.insert(u);
        }
    }
    iconv_close(euc);
    if (withCp932) iconv_close(sjis);
    return true;
}

}  // namespace

bool isDrawableCodeUnit(char16_t u)
{
    // Covers the control codes, the space, delete and the no-break space 0xa0.
    if (u <= 0x20 || (u >= 0x7f && u <= 0xa0)) return false;
    if (u == 0x3000 || u == 0xfeff) return false;
    if (u >= 0x2000 && u <= 0x200f) return false;  // spaces and format marks
    // One half of a surrogate pair is no character by itself.
    if (u >= 0xd800 && u <= 0xdfff) return false;
    return true;
}

bool jisRowCharacters(int row, std::vector<char16_t>& out, std::string& error)
{
    iconv_t euc = iconv_open("UTF-16LE", "EUC-JP");
    if (euc == reinterpret_cast<iconv_t>(-1)) {
        error = "iconv has no EUC-JP table";
        return false;
    }
    for (int cell = 1; cell <= 94; ++cell) {
        unsigned char e[2] = {static_cast<unsigned char>(0xa0 + row),
                              static_cast<unsigned char>(0xa0 + cell)};
        char16_t u;
        // Unmapped cells are skipped, so a position in out need not match the cell number.
        if (decodeOne(euc, e, 2, u)) out.push_back(u);
    }
    iconv_close(euc);
    return true;
}

bool jisX0208Characters(std::set<char16_t>& out, std::string& error)
{
    return collectJis(out, false, error);
}

bool buildRepertoire(const std::set<char16_t>& extra, std::set<char16_t>& out, std::string& error)
{
    for (char16_t u = 0x21; u <= 0x7e; ++u)
        out.insert(u);
    for (char16_t u = 0xa1; u <= 0xff; ++u)
        out.insert(u);
    for (char16_t u = 0xff01; u <= 0xff5e; ++u)
        out.insert(u);
    for (char16_t u = 0xffe0; u <= 0xffe5; ++u)
        out.insert(u);
    if (!collectJis(out, true, error)) return false;
    for (char16_t u : extra)
        out.insert(u);
    // Runs last so that extras and earlier contents of out are filtered as well; erase returns the
    // next iterator, which keeps the walk valid.
    for (auto it = out.begin(); it != out.end();) {
        it = isDrawableCodeUnit(*it) ? std::next(it) : out.erase(it);
    }
    return true;
}
