# The asset tools run on the build machine. Natively they are ordinary targets;
# a cross build compiles them as an external project with the host compiler.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(KOLO_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
  ExternalProject_Add(host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tools
    BINARY_DIR ${KOLO_TOOLS_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DKOLO_TOOLS_ASSETS_ONLY=ON
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target pack synth
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD OFF)
  # kolo_host_tool(<var> <name>): path of a host tool and the target that builds it.
  function(kolo_host_tool var name)
    set(${var} ${KOLO_TOOLS_DIR}/${name}/${name} PARENT_SCOPE)
    set(${var}_DEPENDS host_tools PARENT_SCOPE)
  endfunction()
else()
  add_subdirectory(tools)
  function(kolo_host_tool var name)
    set(${var} $<TARGET_FILE:${name}> PARENT_SCOPE)
    set(${var}_DEPENDS ${name} PARENT_SCOPE)
  endfunction()
endif()
