# Makes short WAV files with sox and checks the analyse subcommand of
# sonolab-measure: a major triad tuned to A4 = 432 Hz, and silence.
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${SOX} -c 3 -r 16000 -n -b 16 -c 1 ${OUT}/triad432.wav
                        synth 2 sine 216 sine 272.14 sine 323.63 remix - vol 0.6
                RESULT_VARIABLE rc1)
execute_process(COMMAND ${SOX} -n -r 16000 -b 16 ${OUT}/silence.wav trim 0 1 RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "sox could not make the test files")
endif()

execute_process(COMMAND ${TOOL} analyse ${OUT}/triad432.wav --threads 2
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sonolab-measure analyse failed (${rc}): ${err}")
endif()
if(NOT out MATCHES "^{\"audio_s\":2(\\.0)?,\"channels\":1,\"samples\":[0-9]+,\"points\":[0-9]+,\"spectrum_s\":[0-9.]+,\"carpet_s\":[0-9.]+,\"standard_pitch_hz\":(4[23][0-9]\\.[0-9][0-9]),\"key_mode\":[01],\"key_fifths\":-?[0-6],\"key_name\":\"[^\"]+\",\"analyse_s\":[0-9]+\\.[0-9][0-9][0-9]}\n$")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
set(pitch ${CMAKE_MATCH_1})
if(pitch LESS 428 OR pitch GREATER 436)
  message(FATAL_ERROR "standard pitch ${pitch} Hz is not near 432 Hz")
endif()

execute_process(COMMAND ${TOOL} analyse ${OUT}/silence.wav
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sonolab-measure analyse of silence failed (${rc}): ${err}")
endif()
if(NOT out MATCHES "\"standard_pitch_hz\":null,\"key_mode\":null,\"key_fifths\":null,\"key_name\":null,")
  message(FATAL_ERROR "unexpected output for silence: ${out}")
endif()

execute_process(COMMAND ${TOOL} analyse RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "analyse without a file gave ${rc}, not the usage error")
endif()
