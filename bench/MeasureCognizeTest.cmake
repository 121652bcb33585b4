# Checks sonolab-measure cognize on 4 s of a steady 440 Hz tone (which the
# default melody voice, made for singing, leaves out) over a 110 Hz bass
# made by sox: the JSON line, the note and chord files, the parameter set a
# user would choose, and its errors.
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${SOX} -n -r 44100 -b 16 -c 1 ${OUT}/tones.wav synth 4 sine 440 sine 110
                        remix 1,2 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sox could not make the test file")
endif()

execute_process(COMMAND ${TOOL} cognize ${OUT}/tones.wav --csv ${OUT}/notes.csv
                        --chords ${OUT}/chords.csv --threads 2
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sonolab-measure cognize failed (${rc}): ${err}")
endif()
if(NOT out MATCHES "^{\"audio_s\":4\\.000,\"samples\":[0-9]+,\"spectrum_s\":[0-9.]+,\"carpet_s\":[0-9.]+,\"cognition_s\":[0-9.]+,\"melody_notes\":[0-9]+,\"accompaniment_notes\":[0-9]+,\"bass_notes\":[0-9]+,\"chords\":[0-9]+,\"ensemble\":null,\"melody_preset\":null,\"param_file\":null}\n$")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
file(READ ${OUT}/notes.csv notes)
if(NOT notes MATCHES "^onset_s,offset_s,midi_pitch,velocity,voice\n")
  message(FATAL_ERROR "unexpected notes file: ${notes}")
endif()
if(NOT notes MATCHES ",45,[0-9]+,\"Bass\"\n")
  message(FATAL_ERROR "no bass A2 among the notes: ${notes}")
endif()
file(READ ${OUT}/chords.csv chords)
if(NOT chords MATCHES "^start_s,chord\n")
  message(FATAL_ERROR "unexpected chords file: ${chords}")
endif()

# The melody preset a user sets for an instrument finds the 440 Hz tone; the
# JSON line names the choice.
execute_process(COMMAND ${TOOL} cognize ${OUT}/tones.wav --csv ${OUT}/melody.csv
                        --ensemble 0 --melody-preset "instrumentale Melodie"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cognize with a melody preset failed (${rc}): ${err}")
endif()
if(NOT out MATCHES "\"ensemble\":\"Klavier, einfach \\(\\+ Melodie\\)\",\"melody_preset\":\"instrumentale Melodie\",\"param_file\":null}\n$")
  message(FATAL_ERROR "the choice is not named: ${out}")
endif()
file(READ ${OUT}/melody.csv notes)
if(NOT notes MATCHES ",69,[0-9]+,\"Melodie\"\n")
  message(FATAL_ERROR "no melody A4 among the notes: ${notes}")
endif()

# A saved set goes through the parameter file's loader: here one without
# voices, which recognises nothing and has no melody voice for a preset.
execute_process(COMMAND printf "Cogn-Param-File\\002\\000\\000\\000d\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000"
                OUTPUT_FILE ${OUT}/none.cogn RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not write the parameter file")
endif()
execute_process(COMMAND ${TOOL} cognize ${OUT}/tones.wav --csv ${OUT}/x.csv --param ${OUT}/none.cogn
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\"melody_notes\":0,\"accompaniment_notes\":0,\"bass_notes\":0,.*\"param_file\":\"[^\"]*none.cogn\"}\n$")
  message(FATAL_ERROR "cognize with a set without voices gave ${rc}: ${out}${err}")
endif()
execute_process(COMMAND ${TOOL} cognize ${OUT}/tones.wav --csv ${OUT}/x.csv --param ${OUT}/none.cogn
                        --melody-preset "instrumentale Melodie"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "keine Melodiestimme")
  message(FATAL_ERROR "a preset for a set without melody gave ${rc}: ${err}")
endif()

# Choices that cannot be taken.
file(WRITE ${OUT}/garbage.cogn "Cogn-Param-Fil")
foreach(bad "--ensemble;9" "--ensemble;x" "--melody-preset;Tuba" "--ensemble;0;--param;${OUT}/garbage.cogn")
  execute_process(COMMAND ${TOOL} cognize ${OUT}/tones.wav --csv ${OUT}/x.csv ${bad}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "${bad} gave ${rc}, not the usage error")
  endif()
endforeach()
foreach(case "${OUT}/garbage.cogn;Ungültiges Dateiformat" "${OUT}/missing.cogn;konnte nicht geöffnet werden")
  list(GET case 0 file)
  list(GET case 1 text)
  execute_process(COMMAND ${TOOL} cognize ${OUT}/tones.wav --csv ${OUT}/x.csv --param ${file}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 1 OR NOT err MATCHES "${text}")
    message(FATAL_ERROR "--param ${file} gave ${rc}: ${err}")
  endif()
endforeach()

execute_process(COMMAND ${TOOL} cognize ${OUT}/missing.wav --csv ${OUT}/x.csv
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "Fehler")
  message(FATAL_ERROR "a missing file gave ${rc}: ${err}")
endif()
execute_process(COMMAND ${TOOL} cognize ${OUT}/tones.wav RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "cognize without --csv gave ${rc}, not the usage error")
endif()
