# ---- Resynthesis: inverse FFT against spectrum creation, the additive
# synthesis, and the round-trip quality figures ----------------------------------
if(benchmark_FOUND)
  qs_benchmark(bench_resynth qs_documents)
endif()
if(SOX_PROGRAM)
  add_test(NAME sonolab-measure.resynth
    COMMAND ${CMAKE_COMMAND} -DSOX=${SOX_PROGRAM} -DTOOL=$<TARGET_FILE:sonolab-measure>
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/measure-resynth-test
            -P ${CMAKE_CURRENT_SOURCE_DIR}/MeasureResynthTest.cmake)
endif()
