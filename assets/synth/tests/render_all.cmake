# cmake -DSYNTH=<synth> -DOUT_DIR=<dir> -P render_all.cmake
# Renders every game sound, failing on the first source that does not render.
include(${CMAKE_CURRENT_LIST_DIR}/../../sounds/sounds.cmake)
file(MAKE_DIRECTORY ${OUT_DIR})
foreach(name IN LISTS KOLO_SOUNDS)
  execute_process(
    COMMAND ${SYNTH} ${KOLO_SOUNDS_DIR}/${name}.txt ${OUT_DIR}/${name}.wav
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}.txt did not render")
  endif()
endforeach()
