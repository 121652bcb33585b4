# One library per folder: every .cpp directly in the folder belongs to it,
# every .cpp in its tests/ folder to one test executable.
set(QS_WARNINGS -Wall -Wextra)
# The check that every test source is built (qs_check_sources).
include(${CMAKE_CURRENT_LIST_DIR}/QsSources.cmake)

# With QS_UNITY_LIBS a library compiles its sources up to eight in one unit:
# their file-local names must then differ. Every tree lists them for the
# test LibraryUnitsShareNoFileLocalName (cmake/CheckTestNames.py), so that
# the plain stage sees a clash that only the sanitizer trees would compile.
function(qs_unity_library name)
  if(QS_UNITY_LIBS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  get_target_property(srcs ${name} SOURCES)
  set(shared)
  foreach(src ${srcs})
    if(src MATCHES "\\.cpp$")
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND shared ${src})
    endif()
  endforeach()
  list(JOIN shared "\n" shared)
  file(WRITE ${CMAKE_BINARY_DIR}/library-units/${name}.txt "${shared}\n")
endfunction()

function(qs_library name)
  cmake_parse_arguments(A "QT" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(srcs)
    add_library(${name} STATIC ${srcs} ${hdrs})
    target_compile_options(${name} PRIVATE ${QS_WARNINGS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    qs_unity_library(${name})
    if(A_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# A tests/main.cpp, when present, replaces gtest's own main (widget tests set
# the offscreen platform there). EXCLUDE: a gtest filter of tests that CTest
# runs otherwise (under a window manager, say). With QS_UNITY_TESTS the test
# sources compile up to eight in one unit: each spends most of its time in
# gtest's and Qt's headers. ALONE: sources (in tests/) that compile on their
# own, since a file-local name of theirs is also one of another file; a
# test checks that the others' file-local names are their own.
function(qs_tests name)
  cmake_parse_arguments(A "QT" "EXCLUDE" "LIBS;ALONE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs OR QS_FUZZ)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_property(GLOBAL APPEND PROPERTY QS_TEST_BINARIES ${name})
  # The tests' own code is glue around the optimised libraries: -O1 compiles
  # it in a quarter less time (gtest's and Qt's templates), and keeps the
  # warnings that need the optimiser's flow analysis.
  target_compile_options(${name} PRIVATE ${QS_WARNINGS} $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  target_compile_definitions(${name} PRIVATE
    QS_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    QS_TEST_OUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/test-output")
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp)
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(QS_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    set(shared ${srcs})
    foreach(src ${A_ALONE})
      set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/tests/${src}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      list(REMOVE_ITEM shared ${CMAKE_CURRENT_SOURCE_DIR}/tests/${src})
    endforeach()
    # For the test TestUnitsShareNoFileLocalName (cmake/CheckTestNames.py).
    list(JOIN shared "\n" shared)
    file(WRITE ${CMAKE_BINARY_DIR}/test-units/${name}.txt "${shared}\n")
  endif()
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/test-output)
  set(filter)
  if(A_EXCLUDE)
    set(filter TEST_FILTER "-${A_EXCLUDE}")
  endif()
  # CTest keeps no exit status of a skipped test: scripts/test-process writes
  # it after the output, for the skip verdict (scripts/check-skips).
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/test-process)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${filter}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Whether a target links gtest or gmock, itself or through the libraries it
# links, into out.
function(qs_links_gtest target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(t ${CMAKE_MATCH_1})
    endif()
    if(t IN_LIST seen OR t MATCHES "\\$<")
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "^GTest::(gtest|gtest_main|gmock|gmock_main|GTest|Main)$" OR
       t MATCHES "^(gtest|gtest_main|gmock|gmock_main)$" OR t MATCHES "/lib(gtest|gmock)[^/]*$")
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${t})
      get_target_property(aliased ${t} ALIASED_TARGET)
      if(aliased)
        list(APPEND todo ${aliased})
        continue()
      endif()
      get_target_property(type ${t} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(libs ${t} LINK_LIBRARIES)
        if(libs)
          list(APPEND todo ${libs})
        endif()
      endif()
      get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endif()
  endwhile()
  set(${out} OFF PARENT_SCOPE)
endfunction()

# Writes test-binaries.txt into the build folder, the path of every gtest
# binary the build makes a line (those of qs_tests, and any other
# executable that links gtest): the plain stage (scripts/check-skips) fails
# on one that lists no test or has none in CTest, whose tests would drop
# out unseen. Call it after every target is made.
function(qs_list_test_binaries)
  get_property(names GLOBAL PROPERTY QS_TEST_BINARIES)
  qs_all_targets(targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT target IN_LIST names)
      qs_links_gtest(${target} gtest)
      if(gtest)
        list(APPEND names ${target})
      endif()
    endif()
  endforeach()
  set(listing "")
  foreach(name ${names})
    string(APPEND listing "$<TARGET_FILE:${name}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-binaries.txt CONTENT "${listing}")
endfunction()
