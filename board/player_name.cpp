/*
 * Turns the raw bytes a player sent into the one form of a name the board accepts, or refuses them
 * with a reason. The text goes through a fixed order of steps: UTF-8 to UTF-16, NFC, trimming,
 * counting, a check of each character and last ICU's spoof checks on the whole name. Each step
 * relies on the ones before it; the count, for one, is taken on composed and trimmed text. Nothing
 * is shared between calls, and the first fault found ends the work.
 */
#include "player_name.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Combining marks pass only when afterLetter is set, so a mark cannot open a name or sit on a
// digit, a space or punctuation.
bool allowed(UChar32 c, bool afterLetter)
{
    if (c == 0x20) return true;
    // Zero is left out because strchr also finds the NUL that ends the list, and U+0000 would pass
    // as one of the marks.
    if (c < 0x80 && c != 0 && std::strchr(PLAYER_NAME_MARKS, static_cast<int>(c))) return true;
    const std::int32_t mask = U_GET_GC_MASK(c);
    if (mask & (U_GC_L_MASK | U_GC_ND_MASK)) return true;
    return afterLetter && (mask & U_GC_M_MASK);
}

std::string codeOf(UChar32 c)
{
    // The longest code, U+10FFFF, takes 8 characters and the NUL.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
}

// ICU's checks of one script set and one digit system, and its test for
// marks that do not show; the reason, or empty when the name passes.
std::string spoofFault(const icu::UnicodeString& name)
{
    // ICU functions do nothing when error already holds a failure, so a single test after the
    // check covers the calls above it.
    UErrorCode error = U_ZERO_ERROR;
    USpoofChecker* checker = uspoof_open(&error);
    uspoof_setChecks(checker, USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS | USPOOF_INVISIBLE, &error);
    uspoof_setRestrictionLevel(checker, USPOOF_HIGHLY_RESTRICTIVE);
    const std::int32_t found = uspoof_check2(checker, name.getBuffer(), name.length(), nullptr, &error);
    std::string fault;
    if (U_FAILURE(error)) {
        fault = "the name cannot be checked";
    } else if (found & USPOOF_RESTRICTION_LEVEL) {
        fault = "the name mixes letters of scripts that are not written together";
    } else if (found & USPOOF_MIXED_NUMBERS) {
        fault = "the name mixes digits of different systems";
    } else if (found & USPOOF_INVISIBLE) {
        fault = "the name has a mark that does not show";
    }
    if (fault.empty()) {
        // Letters that are not plain ASCII but look like it (Cyrillic a for
        // Latin a): the name passes for another one.
        icu::UnicodeString skeleton;
        uspoof_getSkeletonUnicodeString(checker, 0, name, skeleton, &error);
        const auto ascii = [](const icu::UnicodeString& text) {
            for (int32_t i = 0; i < text.length(); ++i) {
                if (text[i] >= 0x80) return false;
            }
            return true;
        };
        // Cyrillic U+0430 U+0441 U+0435 has the skeleton "ace" and is refused. A name that is
        // ASCII itself is exempt, and so is one whose skeleton keeps a character outside ASCII.
        if (U_SUCCESS(error) && !ascii(name) && ascii(skeleton)) {
            fault = "the name looks like a plain ASCII name written with other letters";
        }
    }
    uspoof_close(checker);
    return fault;
}

}  // namespace

bool normalisePlayerName(const std::string& raw, std::string& name, std::string& reason)
{
    // Counted in bytes, to bound the work below. Sixteen characters take at most 64 bytes in
    // UTF-8, so the rest leaves room for white space and for sequences that compose.
    if (raw.size() > 256) {
        reason = "the name is too long";
        return false;
    }
    // Strict UTF-8: an ill-formed sequence is refused, never replaced.
    UErrorCode error = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes: four bytes become at most two units. The
    // extra one is for the NUL.
    std::vector<UChar> units(raw.size() + 1);
    int32_t length = 0;
    u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, raw.data(),
                  static_cast<int32_t>(raw.size()), &error);
    if (U_FAILURE(error)) {
        reason = "the name is not UTF-8";
        return false;
    }
    icu::UnicodeString text(units.data(), length);
    error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    if (U_FAILURE(error)) {
        reason = "the name cannot be normalised";
        return false;
    }
    icu::UnicodeString normal = nfc->normalize(text, error);
    if (U_FAILURE(error)) {
        reason = "the name cannot be normalised";
        return false;
    }
    // Trimmed of white space of every kind at both ends.
    int32_t begin = 0;
    // Both ends move by whole code points, since one outside the BMP takes two units.
    int32_t end = normal.length();
    while (begin < end && u_isUWhiteSpace(normal.char32At(begin))) begin = normal.moveIndex32(begin, 1);
    while (end > begin && u_isUWhiteSpace(normal.char32At(normal.moveIndex32(end, -1)))) end = normal.moveIndex32(end, -1);
    normal = icu::UnicodeString(normal, begin, end - begin);

    // Code points after NFC: e followed by U+0301 counts once, as U+00E9, but a mark that does not
    // compose counts as a character of its own.
    const int32_t count = normal.countChar32();
    if (count == 0) {
        reason = "the name is empty";
        return false;
    }
    if (count > PLAYER_NAME_MAX) {
        reason = "the name has more than 16 characters";
        return false;
    }
    bool afterLetter = false;
    int marks = 0;
    for (int32_t i = 0; i < normal.length(); i = normal.moveIndex32(i, 1)) {
        const UChar32 c = normal.char32At(i);
        if (!allowed(c, afterLetter)) {
            reason = std::string("the name may hold letters, digits, spaces and ") + PLAYER_NAME_MARKS + ", not " +
                     codeOf(c);
            return false;
        }
        // Letters that show nothing (the Hangul fillers) are letters all the same.
        if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            reason = "the name has a character that does not show, " + codeOf(c);
            return false;
        }
        const bool mark = (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
        // Counts marks in a row; anything else starts again from 0. A letter with three marks
        // gives 1, 2, 3 and is refused at the third.
        marks = mark ? marks + 1 : 0;
        if (marks > PLAYER_NAME_MAX_MARKS) {
            reason = "the name has more than two combining marks on one letter";
            return false;
        }
        // Stays true after a mark, so that a second mark on the same letter passes allowed().
        afterLetter = (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
    }
    const std::string fault = spoofFault(normal);
    if (!fault.empty()) {
        reason = fault;
        return false;
    }
    // toUTF8String appends, so the old text goes first. A refused name leaves the caller's string
    // as it was.
    name.clear();
    normal.toUTF8String(name);
    return true;
}
