# Four tones made with sox take the road to notes and leave as MIDI, QntXML
# and MusicXML; mido reads the MIDI file, the MusicXML file holds the notes.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${SOX} -n -r 22050 -b 16 -c 1 ${OUT}/tones.wav
                synth 0.5 sine 440 : synth 0.5 sine 523 : synth 0.5 sine 659 : synth 0.5 sine 784
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sox could not make the sound file")
endif()
execute_process(COMMAND ${TOOL} export ${OUT}/tones.wav --mid "${OUT}/a b.mid"
                        --qntx "${OUT}/a b.qntx" --musicxml "${OUT}/a b.musicxml"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sonolab-measure export failed (${rc}): ${err}")
endif()
if(NOT out MATCHES "^{\"audio_s\":2\\.000,.*\"notes\":4,\"export_s\":[0-9.]+}\n$")
  message(FATAL_ERROR "unexpected output: ${out}")
endif()
execute_process(COMMAND /usr/bin/python3 -c
  "import sys, mido; f = mido.MidiFile(sys.argv[1]); print(sorted(m.note for t in f.tracks for m in t if m.type == 'note_on' and m.velocity > 0))"
  "${OUT}/a b.mid" RESULT_VARIABLE rc OUTPUT_VARIABLE notes)
if(NOT notes STREQUAL "[69, 72, 76, 79]\n")
  message(FATAL_ERROR "mido read ${notes} (${rc})")
endif()
file(READ "${OUT}/a b.musicxml" xml)
string(REGEX MATCHALL "<pitch>" pitches "${xml}")
list(LENGTH pitches n)
if(NOT xml MATCHES "<score-partwise version=\"3.1\">" OR n LESS 4)
  message(FATAL_ERROR "MusicXML without the notes: ${xml}")
endif()
if(NOT EXISTS "${OUT}/a b.qntx" OR EXISTS "${OUT}/a b.xml")
  message(FATAL_ERROR "the score files are not where they were asked for")
endif()
