/*
 * Converts strings between UTF-16 and UTF-8 one character at a time, giving up at the first
 * malformed sequence. Each direction decodes a whole code point, checks it and encodes it into a
 * local string, which is moved to the caller's only after the entire input has passed. Empty input
 * succeeds and gives an empty result.
 */
#include "unicode.h"

namespace {

bool isSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// The caller must have ruled out surrogates and values past U+10FFFF. For U+3042 trail is 2: the
// lead byte is 0xE0 | 3 = 0xE3, then six bits at a time give 0x81 and 0x82.
void appendUtf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    int trail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    static const unsigned char LEAD[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(LEAD[trail] | (c >> (6 * trail)));
    while (trail-- > 0) {
        out += static_cast<char>(0x80 | ((c >> (6 * trail)) & 0x3F));
    }
}

}  // namespace

bool utf16ToUtf8(const std::u16string& text, std::string& out)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (isSurrogate(c)) {
            // Only a high surrogate followed by a low one makes a character.
            if (c >= 0xDC00 || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The ++i consumes
            // the low half, which the loop would otherwise meet as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        appendUtf8(c, result);
    }
    out = std::move(result);
    return true;
}

bool utf8ToUtf16(const std::string& text, std::u16string& out)
{
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t c;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) in lead position, or 0xF8 and above.
            return false;
        }
        // Checked before the continuation bytes are read; i is below size(), so the subtraction
        // cannot wrap.
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            c = c << 6 | (next & 0x3F);
        }
        // The shortest form only, no surrogates, nothing past U+10FFFF.
        static const char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
        // SMALLEST is indexed by sequence length. The bytes C0 80 decode to 0 with length 2, below
        // 0x80, and are refused.
        if (c < SMALLEST[length] || isSurrogate(c) || c > 0x10FFFF) {
            return false;
        }
        if (c >= 0x10000) {
            // The reverse of the pair formula: U+1F600 less 0x10000 is 0xF600, whose upper bits
            // give D83D and lower ten bits DE00.
            result += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            result += static_cast<char16_t>(c);
        }
        i += length;
    }
    out = std::move(result);
    return true;
}
