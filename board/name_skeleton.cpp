#include "name_skeleton.h"

#include <unicode/locid.h>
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
    // A skeleton maps look-alikes onto one form but keeps cases apart: taken
    // of the name in capitals, where Latin, Greek and Cyrillic look most alike
    // ("Воb" with a Cyrillic В and о is "BOB" as "bob" is).
    icu::UnicodeString capitals(text);
    capitals.toUpper(icu::Locale::getRoot());
    icu::UnicodeString skeleton;
    uspoof_getSkeletonUnicodeString(checker.get(), 0, capitals, skeleton, &error);
    if (U_FAILURE(error)) {
        return std::string();
    }
    std::string out;
    skeleton.toUTF8String(out);
    return out;
}
