# Checks sonolab-measure cognize on 4 s of a steady 440 Hz tone (which the
# default melody voice, made for singing, leaves out) over a 110 Hz bass
# made by sox: the JSON line, the note and chord files, and its errors.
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
if(NOT out MATCHES "^{\"audio_s\":4\\.000,\"samples\":[0-9]+,\"spectrum_s\":[0-9.]+,\"carpet_s\":[0-9.]+,\"cognition_s\":[0-9.]+,\"melody_notes\":[0-9]+,\"accompaniment_notes\":[0-9]+,\"bass_notes\":[0-9]+,\"chords\":[0-9]+}\n$")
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

execute_process(COMMAND ${TOOL} cognize ${OUT}/missing.wav --csv ${OUT}/x.csv
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "Fehler")
  message(FATAL_ERROR "a missing file gave ${rc}: ${err}")
endif()
execute_process(COMMAND ${TOOL} cognize ${OUT}/tones.wav RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "cognize without --csv gave ${rc}, not the usage error")
endif()
