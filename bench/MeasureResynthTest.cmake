# Makes 3 s of stereo with sox, resynthesises it with sonolab-measure and
# checks the JSON line, the written WAV file and the usage errors.
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${SOX} -n -r 44100 -b 16 -c 2 ${OUT}/stereo.wav synth 3 sine 440 sine 660
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sox could not make the stereo file")
endif()
file(REMOVE ${OUT}/out.wav)
execute_process(COMMAND ${TOOL} resynth ${OUT}/stereo.wav --out ${OUT}/out.wav --phase 1 --threads 2
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sonolab-measure resynth failed (${rc}): ${err}")
endif()
if(NOT out MATCHES "^{\"audio_s\":3(\\.0)?,\"channels\":2,\"samples\":291,\"points\":1192518,\"spectrum_s\":[0-9.]+,\"resynth_s\":[0-9]+\\.[0-9][0-9][0-9],\"snr_db\":([0-9]+)\\.[0-9][0-9]}\n$")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
if(CMAKE_MATCH_1 LESS 25)
  message(FATAL_ERROR "the round trip lost too much: ${out}")
endif()
# 44 header bytes and 3 s of 16-bit stereo: the input's length.
file(SIZE ${OUT}/out.wav size)
if(NOT size EQUAL 529244)
  message(FATAL_ERROR "out.wav has ${size} bytes")
endif()

foreach(args "--out;${OUT}/x.wav;--phase;3" "--phase;1")
  execute_process(COMMAND ${TOOL} resynth ${OUT}/stereo.wav ${args} RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "resynth ${args} gave ${rc}, not the usage error")
  endif()
endforeach()
