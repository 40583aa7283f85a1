#pragma once

#include <string>

// What a name looks like, for telling names apart as a reader would: ICU's
// confusable skeleton (Unicode's UTS #39) of the name in capitals, so that
// case is ignored too. "Bob", "BOB", "b0b" and "Воb" with a Cyrillic В and о
// all give one skeleton. Empty when the text is not UTF-8.
std::string nameSkeleton(const std::string& name);
