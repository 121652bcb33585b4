# The holistic tone cognition: the measuring tool's cognize, its check and the
# benchmark against the tone carpet.
target_link_libraries(sonolab-measure PRIVATE qs_analysis qs_dialog_records)
if(SOX_PROGRAM)
  add_test(NAME sonolab-measure.cognize
    COMMAND ${CMAKE_COMMAND} -DSOX=${SOX_PROGRAM} -DTOOL=$<TARGET_FILE:sonolab-measure>
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/measure-cognize-test
            -P ${CMAKE_CURRENT_SOURCE_DIR}/MeasureCognizeTest.cmake)
endif()
if(benchmark_FOUND)
  qs_benchmark(bench_cognition qs_documents)
endif()
