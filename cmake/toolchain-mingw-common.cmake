# mingw-w64 cross compilers with the posix thread model (std::thread, std::mutex).
set(CMAKE_C_COMPILER ${KOLO_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOLO_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KOLO_TRIPLET}-windres)
set(CMAKE_ASM_COMPILER ${KOLO_TRIPLET}-gcc-posix)
set(CMAKE_FIND_ROOT_PATH /usr/${KOLO_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Each executable must run on its own: no libgcc/libstdc++/winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
