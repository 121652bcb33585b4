# ---- Standard pitch and key: the measuring tool's analyse subcommand ----------------
target_link_libraries(sonolab-measure PRIVATE qs_analysis_model)
if(SOX_PROGRAM)
  add_test(NAME sonolab-measure.analyse
    COMMAND ${CMAKE_COMMAND} -DSOX=${SOX_PROGRAM} -DTOOL=$<TARGET_FILE:sonolab-measure>
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/measure-analyse-test
            -P ${CMAKE_CURRENT_SOURCE_DIR}/MeasureAnalyseTest.cmake)
endif()
