# Which sources of the tree the build takes as tests and fuzz targets, and
# the check that none that looks like one is left out: qs_tests takes
# <folder>/tests/*.cpp and the fuzz build <folder>/fuzz/<Name>Fuzz.cpp, so a
# source in a folder below those, of another extension or another name would
# drop out of every run unseen.
include_guard(GLOBAL)

# Every C or C++ source of the tree, however deep, into out: each folder at
# the top is searched whole, except the build folders and the hidden ones,
# which hold copies (and are large).
function(qs_tree_sources out)
  file(GLOB tops LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/*)
  set(sources)
  foreach(top ${tops})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${top} OR top MATCHES "^(\\.|build)")
      continue()
    endif()
    set(globs)
    foreach(ext c cc cpp cxx c++ C)
      list(APPEND globs ${PROJECT_SOURCE_DIR}/${top}/*.${ext})
    endforeach()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${globs})
    foreach(src ${found})
      # A build folder of another name inside the tree.
      string(FIND ${src} ${CMAKE_BINARY_DIR}/ at)
      if(NOT at EQUAL 0)
        list(APPEND sources ${src})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(SORT sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Every <folder>/fuzz/<Name>Fuzz.cpp of the tree, however deep, into out:
# the fuzz build's targets.
function(qs_fuzz_sources out)
  qs_tree_sources(found)
  list(FILTER found INCLUDE REGEX "/fuzz/[^/]*Fuzz\\.cpp$")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every target of this configuration, in every folder, into out.
function(qs_all_targets out)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(all)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND all ${targets})
  endwhile()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# The sources of every target of this configuration, into out.
function(qs_built_sources out)
  qs_all_targets(targets)
  set(sources)
  foreach(target ${targets})
    get_target_property(srcs ${target} SOURCES)
    get_target_property(base ${target} SOURCE_DIR)
    foreach(src ${srcs})
      if(src AND NOT src MATCHES "\\$<")
        get_filename_component(src ${src} ABSOLUTE BASE_DIR ${base})
        list(APPEND sources ${src})
      endif()
    endforeach()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Fails the configuration, naming them, on the sources that look like a test
# (in a tests/ folder, its data/ aside) and no target of this configuration
# builds, and on those that look like a fuzz target (below a fuzz/ folder,
# its corpus/ aside; named *Fuzz or *Fuzzer; defining
# LLVMFuzzerTestOneInput) and are none of the fuzz build. Call it after every
# target is made. The fuzz build makes no tests, so it checks the fuzz
# targets alone.
function(qs_check_sources)
  qs_tree_sources(sources)
  qs_fuzz_sources(targets)
  if(NOT QS_FUZZ)
    qs_built_sources(built)
  endif()
  set(found "")
  foreach(src ${sources})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    get_filename_component(stem ${src} NAME_WLE)
    set(test OFF)
    if("/${rel}" MATCHES "/tests/" AND NOT "/${rel}" MATCHES "/tests/data/")
      set(test ON)
    endif()
    set(fuzz OFF)
    if(("/${rel}" MATCHES "/fuzz/" AND NOT "/${rel}" MATCHES "/fuzz/corpus/")
       OR (stem MATCHES "Fuzz(er)?$" AND NOT test))
      set(fuzz ON)
    else()
      file(STRINGS ${src} entry REGEX "LLVMFuzzerTestOneInput" LIMIT_COUNT 1)
      if(entry)
        set(fuzz ON)
      endif()
    endif()
    if(fuzz AND NOT src IN_LIST targets)
      string(APPEND found "  ${rel}: looks like a fuzz target, and is none "
                          "(a target is <folder>/fuzz/<Name>Fuzz.cpp)\n")
    elseif(test AND NOT fuzz AND NOT QS_FUZZ AND NOT src IN_LIST built)
      string(APPEND found "  ${rel}: a test source that no test binary builds "
                          "(qs_tests takes <folder>/tests/*.cpp)\n")
    endif()
  endforeach()
  if(found)
    message(FATAL_ERROR "Sources that look like a test or a fuzz target, and that the build "
      "does not build as one: every run would pass without them.\n${found}")
  endif()
endfunction()
