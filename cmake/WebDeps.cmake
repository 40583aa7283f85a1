# SQLite for the browser build, compiled by emcc from Debian's source package
# (the amalgamation the Windows builds use) once into build/deps.
set(KOLO_DEPS_PREFIX ${CMAKE_SOURCE_DIR}/build/deps/wasm32-emscripten)
set(KOLO_DEPS_SOURCES ${CMAKE_SOURCE_DIR}/build/deps-src CACHE PATH "Cache of Debian source packages")
if(NOT EXISTS ${KOLO_DEPS_PREFIX}/.done)
  message(STATUS "Building SQLite for the browser (once)")
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/web-deps.sh ${KOLO_DEPS_PREFIX} ${KOLO_DEPS_SOURCES}
    RESULT_VARIABLE deps_result)
  if(NOT deps_result EQUAL 0)
    message(FATAL_ERROR "Building SQLite for the browser failed")
  endif()
endif()
add_library(kolo_sqlite3 STATIC IMPORTED)
set_target_properties(kolo_sqlite3 PROPERTIES
  IMPORTED_LOCATION ${KOLO_DEPS_PREFIX}/lib/libsqlite3.a
  INTERFACE_INCLUDE_DIRECTORIES ${KOLO_DEPS_PREFIX}/include)
add_library(SQLite::SQLite3 ALIAS kolo_sqlite3)

# The same commit gives the same files wherever it is built: no source paths
# (the log keeps __FILE__).
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>)
