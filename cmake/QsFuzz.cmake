# The sanitizer and fuzzing build (QS_FUZZ=ON, clang only; scripts/fuzz makes
# it in build-fuzz/). Every file <folder>/fuzz/<Name>Fuzz.cpp is one libFuzzer
# target, linked against the core libraries, with its seed corpus written at
# build time by a small runner that calls the target's qsFuzzWriteSeeds.

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QS_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
endif()

set(QS_SANITIZERS address,undefined,float-cast-overflow)
add_compile_options(-fsanitize=${QS_SANITIZERS} -fno-sanitize-recover=all
                    -fsanitize=fuzzer-no-link -fno-omit-frame-pointer)
add_link_options(-fsanitize=${QS_SANITIZERS} -fno-sanitize-recover=all)

# The search for the targets (qs_fuzz_sources).
include(${CMAKE_CURRENT_LIST_DIR}/QsSources.cmake)

function(qs_fuzz_targets)
  # Only the files that hold such code take the list, so that the rest of the
  # build keeps its flags.
  set(ignore ${PROJECT_SOURCE_DIR}/cmake/FuzzCoverageIgnore.txt)
  foreach(src audio/SpectrumCreation.cpp framework/BackgrWorkProt.cpp
              audio/CreatePoolFromSamples_iFFT.cpp)
    get_filename_component(dir ${PROJECT_SOURCE_DIR}/${src} DIRECTORY)
    set_source_files_properties(${PROJECT_SOURCE_DIR}/${src} DIRECTORY ${dir} PROPERTIES
      COMPILE_OPTIONS "-fsanitize-coverage-ignorelist=${ignore}"
      OBJECT_DEPENDS ${ignore})
  endforeach()
  qs_fuzz_sources(qs_fuzz_sources)
  set(core qs_platform qs_framework qs_audio qs_analysis_model qs_recognition qs_analysis
           qs_documents qs_views_spectrum_model)
  set(seed_main ${CMAKE_BINARY_DIR}/fuzz-support/SeedMain.cpp)
  file(WRITE ${seed_main}.in
       "extern \"C\" void qsFuzzWriteSeeds(const char* dir);\n"
       "int main(int argc, char** argv) {\n"
       "  if (argc < 2) return 2;\n"
       "  qsFuzzWriteSeeds(argv[1]);\n"
       "  return 0;\n"
       "}\n")
  configure_file(${seed_main}.in ${seed_main} COPYONLY)
  set(all_names)
  set(seed_stamps)
  foreach(src ${qs_fuzz_sources})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    get_filename_component(dir ${rel} DIRECTORY)   # <folder>/fuzz
    get_filename_component(folder ${dir} DIRECTORY)
    get_filename_component(file ${rel} NAME_WE)     # <Name>Fuzz
    string(REGEX REPLACE "Fuzz$" "" name ${file})
    string(REPLACE "/" "_" folder_id ${folder})
    set(target fuzz_${folder_id}_${name})
    # The target's source compiles once, for the fuzzer and the seed runner.
    add_library(${target}_obj OBJECT ${src})
    target_compile_options(${target}_obj PRIVATE ${QS_WARNINGS})
    target_link_libraries(${target}_obj PRIVATE ${core})
    add_executable(${target} $<TARGET_OBJECTS:${target}_obj>)
    target_link_libraries(${target} PRIVATE ${core})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_executable(${target}_seeds $<TARGET_OBJECTS:${target}_obj> ${seed_main})
    target_link_libraries(${target}_seeds PRIVATE ${core})
    set(seed_dir ${CMAKE_BINARY_DIR}/fuzz-seeds/${target})
    add_custom_command(
      OUTPUT ${seed_dir}.stamp
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${seed_dir}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${seed_dir}
      COMMAND $<TARGET_FILE:${target}_seeds> ${seed_dir}
      COMMAND ${CMAKE_COMMAND} -E touch ${seed_dir}.stamp
      DEPENDS ${target}_seeds
      COMMENT "Seeds of ${target}")
    list(APPEND seed_stamps ${seed_dir}.stamp)
    list(APPEND all_names "${target}\t${PROJECT_SOURCE_DIR}/${dir}/corpus/${name}")
  endforeach()
  add_custom_target(fuzz_seeds ALL DEPENDS ${seed_stamps})
  # scripts/fuzz reads the targets and their checked-in corpus folders here.
  list(JOIN all_names "\n" listing)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${listing}\n")
endfunction()
