#include "name_skeleton.h"

#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <memory>

namespace {

struct CloseChecker {
    void operator()(USpoofChecker* c) const { uspoof_close(c); }
};

}  // namespace

std::string nameSkeleton(const std::string& name)
{
    UErrorCode error = U_ZERO_ERROR;
    std::unique_ptr<USpoofChecker, CloseChecker> checker(uspoof_open(&error));
    if (U_FAILURE(error)) {
        return std::string();
    }
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    if (text.indexOf(static_cast<UChar>(0xFFFD)) >= 0) {
        return std::string();
    }
    // A skeleton folds look-alikes onto one form, not cases ("0" becomes
    // "O"): fold after it, and take the skeleton of the folded text again.
    icu::UnicodeString once;
    uspoof_getSkeletonUnicodeString(checker.get(), 0, text, once, &error);
    once.foldCase();
    icu::UnicodeString twice;
    uspoof_getSkeletonUnicodeString(checker.get(), 0, once, twice, &error);
    if (U_FAILURE(error)) {
        return std::string();
    }
    std::string out;
    twice.toUTF8String(out);
    return out;
}
