# What every Windows program of this tree shares because it is shipped.

# The same commit gives the same bytes wherever it is built: no source paths
# (glog keeps __FILE__ in its messages) and no link time in the PE header.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX,ASM>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>)
add_link_options(-Wl,--no-insert-timestamp
  # The static runtime libraries bring DWARF sections along; players need none.
  # The symbol table stays, for the names in glog's stack traces.
  -Wl,--strip-debug
  # kolo.exe.map beside kolo.exe: the tests read from it which libraries went in.
  -Wl,-Map=%.map)

# Version resource: file properties on Windows show the project's version.
# A program's .rc defines KOLO_VI_NAME, KOLO_VI_FILENAME and KOLO_VI_DESCRIPTION,
# then includes "version_info.rc" (link the target with kolo_version_info).
set(KOLO_VERSION_NUMBERS)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND KOLO_VERSION_NUMBERS 0)
  else()
    list(APPEND KOLO_VERSION_NUMBERS ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN KOLO_VERSION_NUMBERS "," KOLO_VERSION_NUMBERS)
set(KOLO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/packaging/version_info.rc.in ${KOLO_GENERATED_DIR}/version_info.rc @ONLY)
add_library(kolo_version_info INTERFACE)
target_include_directories(kolo_version_info INTERFACE ${KOLO_GENERATED_DIR})
