# Writes a C++ source holding a file's bytes, so that a program carries it:
#   cmake -DIN=FILE -DOUT=SOURCE.cpp -DNAME=SYMBOL -P embed_file.cmake
# defines `const char SYMBOL[]` (the bytes and a terminating 0, so that a text
# is also a C string) and `const std::size_t SYMBOL_SIZE` (the bytes alone).
file(READ "${IN}" bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
get_filename_component(from "${IN}" NAME)
file(WRITE "${OUT}.tmp" "// Made at build time from ${from}.\n#include <cstddef>\n\n"
  "extern const char ${NAME}[] = {${bytes}'\\0'};\n"
  "extern const std::size_t ${NAME}_SIZE = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
