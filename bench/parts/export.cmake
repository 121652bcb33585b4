# ---- Exports: the measuring tool's export subcommand -----------------------------
# The tool finds the conversion script beside itself, as the program does.
add_custom_command(TARGET sonolab-measure POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources/PythonScripts
          $<TARGET_FILE_DIR:sonolab-measure>/PythonScripts)
if(SOX_PROGRAM)
  add_test(NAME sonolab-measure.export
    COMMAND ${CMAKE_COMMAND} -DSOX=${SOX_PROGRAM} -DTOOL=$<TARGET_FILE:sonolab-measure>
            -DOUT=${CMAKE_CURRENT_BINARY_DIR}/measure-export-test
            -P ${CMAKE_CURRENT_SOURCE_DIR}/MeasureExportTest.cmake)
endif()
