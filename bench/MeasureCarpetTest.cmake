# Makes a short stereo WAV file with sox and checks the carpet subcommand of
# sonolab-measure: its JSON line and the picture it writes.
file(MAKE_DIRECTORY ${OUT})
file(REMOVE ${OUT}/carpet.png)
execute_process(COMMAND ${SOX} -n -r 44100 -b 16 -c 2 ${OUT}/chord.wav synth 1 sine 261.63 sine 392
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sox could not make the test file")
endif()

execute_process(COMMAND ${TOOL} carpet ${OUT}/chord.wav --threads 2 --png ${OUT}/carpet.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sonolab-measure carpet failed (${rc}): ${err}")
endif()
# 1 s: (44100 - 4096) / 441 + 1 = 91 samples of 2049 points per channel.
if(NOT out MATCHES "^{\"audio_s\":1(\\.0)?,\"channels\":2,\"samples\":91,\"points\":372918,\"spectrum_s\":[0-9]+\\.[0-9][0-9][0-9],\"carpet_s\":[0-9]+\\.[0-9][0-9][0-9]}\n$")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
if(NOT EXISTS ${OUT}/carpet.png)
  message(FATAL_ERROR "no picture written")
endif()
file(READ ${OUT}/carpet.png head LIMIT 8 HEX)
if(NOT head STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "the picture is no PNG: ${head}")
endif()

execute_process(COMMAND ${TOOL} carpet ${OUT}/chord.wav --png RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "--png without a file gave ${rc}, not the usage error")
endif()
