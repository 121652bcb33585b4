# Makes two small WAV files with sox and checks what sonolab-measure reports
# for them: 3 s of stereo and 1.5 s of mono at 44.1 kHz, and a missing file.
file(MAKE_DIRECTORY ${OUT})

function(expect_json wav args expected)
  execute_process(COMMAND ${TOOL} spectrum ${wav} ${args}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sonolab-measure failed (${rc}): ${err}")
  endif()
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "unexpected output: ${out}")
  endif()
endfunction()

execute_process(COMMAND ${SOX} -n -r 44100 -b 16 -c 2 ${OUT}/stereo.wav synth 3 sine 440 sine 660
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sox could not make the stereo file")
endif()
execute_process(COMMAND ${SOX} -n -r 44100 -b 16 -c 1 ${OUT}/mono.wav synth 1.5 sine 1000
                RESULT_VARIABLE rc)

# 3 s: (132300 - 4096) / 441 + 1 = 291 samples of 2049 points per channel.
expect_json(${OUT}/stereo.wav ""
  "^{\"audio_s\":3(\\.0)?,\"channels\":2,\"samples\":291,\"points\":1192518,\"spectrum_s\":[0-9]+\\.[0-9][0-9][0-9]}\n$")
expect_json(${OUT}/stereo.wav "--threads;3" "\"samples\":291,\"points\":1192518,")
# 1.5 s: (66150 - 4096) / 441 + 1 = 141 samples.
expect_json(${OUT}/mono.wav "--threads;1" "\"audio_s\":1\\.5,\"channels\":1,\"samples\":141,\"points\":288909,")

execute_process(COMMAND ${TOOL} spectrum ${OUT}/missing.wav RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "Fehler beim Laden der Datei")
  message(FATAL_ERROR "a missing file gave ${rc}: ${err}")
endif()
execute_process(COMMAND ${TOOL} spectrum ${OUT}/stereo.wav --threads 0 RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "--threads 0 gave ${rc}, not the usage error")
endif()
