# What the Linux programs share because they are shipped in the .deb.

# The same commit gives the same bytes wherever it is built: no source paths
# (glog keeps __FILE__ in its messages).
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>)
# Debian's hardening: fortified string calls, stack protector, read-only
# relocations bound at start.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong> $<$<COMPILE_LANGUAGE:C,CXX>:-D_FORTIFY_SOURCE=2>)
add_link_options(-Wl,-z,relro -Wl,-z,now -Wl,--as-needed)
