# glog and SQLite: Debian's -dev packages natively; for the Windows targets built
# once from Debian's source packages into the build tree (see windows-deps.sh).
if(WIN32)
  # Shared by every build directory of the same target.
  set(KOLO_DEPS_PREFIX ${CMAKE_SOURCE_DIR}/build/deps/${KOLO_TRIPLET})
  set(KOLO_DEPS_SOURCES ${CMAKE_SOURCE_DIR}/build/deps-src CACHE PATH "Cache of Debian source packages")
  if(NOT EXISTS ${KOLO_DEPS_PREFIX}/.done)
    message(STATUS "Building glog and SQLite for ${KOLO_TRIPLET} (once)")
    execute_process(
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/windows-deps.sh ${KOLO_TRIPLET} ${KOLO_DEPS_PREFIX} ${KOLO_DEPS_SOURCES}
      RESULT_VARIABLE deps_result)
    if(NOT deps_result EQUAL 0)
      message(FATAL_ERROR "Building the Windows dependencies failed")
    endif()
  endif()
  set(glog_DIR ${KOLO_DEPS_PREFIX}/lib/cmake/glog)
  find_package(glog 0.6 REQUIRED CONFIG NO_CMAKE_FIND_ROOT_PATH)
  add_library(kolo_sqlite3 STATIC IMPORTED)
  set_target_properties(kolo_sqlite3 PROPERTIES
    IMPORTED_LOCATION ${KOLO_DEPS_PREFIX}/lib/libsqlite3.a
    INTERFACE_INCLUDE_DIRECTORIES ${KOLO_DEPS_PREFIX}/include)
  add_library(SQLite::SQLite3 ALIAS kolo_sqlite3)
  target_link_libraries(glog::glog INTERFACE dbghelp shlwapi)
elseif(EMSCRIPTEN)
  # The browser build: SQLite from the same source package, compiled by emcc;
  # glog::glog is the console log of src/platform/web.
  include(${CMAKE_CURRENT_LIST_DIR}/WebDeps.cmake)
else()
  find_package(glog 0.6 REQUIRED CONFIG)
  find_package(SQLite3 REQUIRED)
  if(KOLO_PLATFORM STREQUAL sdl)
    find_package(SDL2 REQUIRED CONFIG)
    find_package(SDL2_mixer REQUIRED CONFIG)
  else()
    find_package(GTest REQUIRED)
    find_package(benchmark REQUIRED)
  endif()
endif()

# Shared settings of every target built from this tree; kolo_options adds the
# sanitizers of the test build, kolo_base_options is for builds that bring their own.
add_library(kolo_base_options INTERFACE)
target_compile_options(kolo_base_options INTERFACE
  -Wall -Wextra
  # Floating point exactly as written on every target, so a game plays the same
  # everywhere: no fused multiply-adds, no fast-math (the 32-bit Windows build
  # adds SSE arithmetic in its toolchain file).
  -ffp-contract=off -fno-fast-math
  # Log and message-box texts: see KOLO_EXEC_CHARSET (clang, the browser's
  # compiler, knows UTF-8 alone and needs no flag).
  $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<BOOL:${EMSCRIPTEN}>>>:-fexec-charset=${KOLO_EXEC_CHARSET}>)
target_compile_definitions(kolo_base_options INTERFACE GLOG_NO_ABBREVIATED_SEVERITIES)
add_library(kolo_options INTERFACE)
target_link_libraries(kolo_options INTERFACE kolo_base_options)
if(KOLO_FUZZ)
  # Coverage for libFuzzer everywhere; the fuzz targets link its driver.
  target_compile_options(kolo_options INTERFACE -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  target_link_options(kolo_options INTERFACE -fsanitize=address)
endif()
if(KOLO_SANITIZE AND NOT WIN32)
  target_compile_options(kolo_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(kolo_options INTERFACE -fsanitize=address,undefined)
endif()
