# Makes 3 s of stereo tones with sox and checks `sonolab-measure project`:
# the project saved with its content inside and outside, opened again and
# saved to the same bytes; a missing file and a missing --save.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/inside ${OUT}/outside)
execute_process(COMMAND ${SOX} -n -r 22050 -b 16 -c 2 ${OUT}/tones.wav
                synth 1 sine 440 sine 660 : synth 1 sine 523 sine 784 : synth 1 sine 392 sine 587
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sox could not make the sound file")
endif()

function(run_project args out_var)
  execute_process(COMMAND ${TOOL} project ${OUT}/tones.wav ${args}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sonolab-measure project ${args} failed (${rc}): ${err}")
  endif()
  set(fields "^{\"audio_s\":3\\.000,\"samples\":[0-9]+,\"import_s\":[0-9.]+,\"spectrum_s\":[0-9.]+,"
             "\"carpet_s\":[0-9.]+,\"recognition_s\":[0-9.]+,\"notes\":[0-9]+,\"save_s\":[0-9.]+,"
             "\"load_s\":[0-9.]+,\"file_bytes\":([0-9]+),\"same\":true}\n$")
  string(CONCAT pattern ${fields})
  if(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "unexpected output of project ${args}: ${out}")
  endif()
  set(${out_var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

run_project("--save;${OUT}/inside/lied.fspec" inside_bytes)
file(SIZE ${OUT}/inside/lied.fspec size)
if(NOT size EQUAL inside_bytes)
  message(FATAL_ERROR "file_bytes ${inside_bytes}, file ${size}")
endif()
file(GLOB left_over ${OUT}/inside/*)
list(LENGTH left_over count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "more than the project in its folder: ${left_over}")
endif()

# Outside: the spectrum and the carpet go to cache files beside the project.
run_project("--save;${OUT}/outside/lied.fspec;--outside;--threads;2" outside_bytes)
if(NOT outside_bytes LESS inside_bytes)
  message(FATAL_ERROR "content outside gave ${outside_bytes} bytes, inside ${inside_bytes}")
endif()
file(GLOB spec_cache ${OUT}/outside/*.cachef)
file(GLOB carpet_cache ${OUT}/outside/*.cachet)
if(NOT spec_cache OR NOT carpet_cache)
  message(FATAL_ERROR "no cache files beside the project: ${spec_cache} ${carpet_cache}")
endif()

execute_process(COMMAND ${TOOL} project ${OUT}/missing.wav --save ${OUT}/x.fspec
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "missing.wav")
  message(FATAL_ERROR "a missing file gave ${rc}: ${err}")
endif()
execute_process(COMMAND ${TOOL} project ${OUT}/tones.wav RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "no --save gave ${rc}, not the usage error")
endif()
