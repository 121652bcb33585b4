# ---- The road through the documents: the measuring tool's project subcommand ----
# The tool's road and the benchmarks of the main road run through the documents.
target_link_libraries(sonolab-measure PRIVATE qs_documents)
foreach(target bench_carpet bench_transcribe)
  if(TARGET ${target})
    target_link_libraries(${target} PRIVATE qs_documents)
  endif()
endforeach()
if(SOX_PROGRAM)
  add_test(NAME sonolab-measure.project
    COMMAND ${CMAKE_COMMAND} -DSOX=${SOX_PROGRAM} -DTOOL=$<TARGET_FILE:sonolab-measure>
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/measure-project-test
            -P ${CMAKE_CURRENT_SOURCE_DIR}/MeasureProjectTest.cmake)
endif()
if(benchmark_FOUND)
  qs_benchmark(bench_project qs_documents)
endif()
