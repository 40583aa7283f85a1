# The game's recordings: <name>.txt here is rendered by the synth tool into
# <name>.wav at build time; the WAV files themselves are never committed.
set(KOLO_SOUNDS
  tumblox ne4 sakura tt hit1 suberi hit4 fire fall powerfull result result_high
  kaki revirth suberie
  bgm bgm_fast clear click countdown enter gameover hit2 hurry miss nagu ne2
  newrecord start)
set(KOLO_SOUNDS_DIR ${CMAKE_CURRENT_LIST_DIR})

# kolo_render_sounds(<synth> <out-dir> <out-var> [DEPENDS <target>...])
# Adds one build rule per sound running `<synth> <name>.txt <out-dir>/<name>.wav`
# and sets <out-var> to the list of WAV paths, for a target to depend on.
function(kolo_render_sounds synth outdir outvar)
  cmake_parse_arguments(arg "" "" "DEPENDS" ${ARGN})
  set(wavs)
  foreach(name IN LISTS KOLO_SOUNDS)
    set(src ${KOLO_SOUNDS_DIR}/${name}.txt)
    # Sources include others (the drum kit; bgm_fast reuses bgm), to any depth.
    set(deps ${src})
    set(pending ${src})
    while(pending)
      list(POP_FRONT pending file)
      file(STRINGS ${file} includes REGEX "^include[ \t]")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^include[ \t]+([^ \t#]+).*" "\\1" inc "${line}")
        set(inc ${KOLO_SOUNDS_DIR}/${inc})
        if(NOT inc IN_LIST deps)
          list(APPEND deps ${inc})
          list(APPEND pending ${inc})
        endif()
      endforeach()
    endwhile()
    add_custom_command(
      OUTPUT ${outdir}/${name}.wav
      COMMAND ${CMAKE_COMMAND} -E make_directory ${outdir}
      COMMAND ${synth} ${src} ${outdir}/${name}.wav
      DEPENDS ${deps} ${arg_DEPENDS}
      COMMENT "Rendering ${name}.wav"
      VERBATIM)
    list(APPEND wavs ${outdir}/${name}.wav)
  endforeach()
  set(${outvar} ${wavs} PARENT_SCOPE)
endfunction()
