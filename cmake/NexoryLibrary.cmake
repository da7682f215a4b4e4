set(NEXORY_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)

# Libraries are declared lowest first: a dependency must be declared before
# the library that names it, so a circle between libraries cannot be written
# down; the configure step stops at the first edge that points upwards.
function(_nexory_resolve_depends out owner)
  set(resolved "")
  foreach(dep IN LISTS ARGN)
    if(TARGET nexory_${dep})
      list(APPEND resolved nexory_${dep})
    elseif(TARGET ${dep})
      list(APPEND resolved ${dep})
    else()
      message(FATAL_ERROR "${owner} depends on '${dep}', which is not declared before it: "
                          "libraries are declared lowest first, so this edge points upwards or in a circle")
    endif()
  endforeach()
  set(${out} "${resolved}" PARENT_SCOPE)
endfunction()

# One line of the layers file that tools/check-layers.py reads.
function(_nexory_layer target dir excluded depends)
  set(fields "")
  foreach(list IN ITEMS excluded depends)
    list(JOIN ${list} "," joined)
    if(joined STREQUAL "")
      set(joined "-")
    endif()
    list(APPEND fields "${joined}")
  endforeach()
  list(GET fields 0 excluded_text)
  list(GET fields 1 depends_text)
  set_property(GLOBAL APPEND_STRING PROPERTY NEXORY_LAYERS "${target} ${dir} ${excluded_text} ${depends_text}\n")
endfunction()

# Once every library is declared: a build step that fails when an #include
# crosses the declared edges (a library reaching one it does not depend on,
# or a header under internal/ reached from outside its folder).
function(_nexory_check_layers)
  get_property(layers GLOBAL PROPERTY NEXORY_LAYERS)
  set(layers_file "${PROJECT_BINARY_DIR}/layers.txt")
  file(WRITE "${layers_file}.new" "${layers}")
  file(COPY_FILE "${layers_file}.new" "${layers_file}" ONLY_IF_DIFFERENT)
  set(sources "")
  foreach(top platform common agent updater app installer tools bench tests)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${top}/*.h" "${PROJECT_SOURCE_DIR}/${top}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  set(script "${PROJECT_SOURCE_DIR}/tools/check-layers.py")
  set(stamp "${PROJECT_BINARY_DIR}/layers.checked")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${Python3_EXECUTABLE}" "${script}" "${PROJECT_SOURCE_DIR}" "${layers_file}" "${stamp}"
    DEPENDS "${script}" "${layers_file}" ${sources}
    COMMENT "Checking the includes against the declared layers"
    VERBATIM)
  add_custom_target(nexory_layers ALL DEPENDS "${stamp}")
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _nexory_check_layers)

# The sources of a folder tree: every .cpp below DIR, without program/
# folders (each is a program of its own) and without the EXCLUDE subfolders.
function(_nexory_tree_sources out dir)
  set(sources "")
  if(IS_DIRECTORY "${dir}")
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE "${dir}" "${dir}/*.cpp")
    foreach(file IN LISTS found)
      set(keep TRUE)
      if(file MATCHES "(^|/)program/")
        set(keep FALSE)
      endif()
      foreach(sub IN LISTS ARGN)
        string(FIND "${file}" "${sub}/" at)
        if(at EQUAL 0)
          set(keep FALSE)
        endif()
      endforeach()
      if(keep)
        list(APPEND sources "${dir}/${file}")
      endif()
    endforeach()
  endif()
  set(${out} "${sources}" PARENT_SCOPE)
endfunction()

# nexory_library(<name> DIR <folder> [EXCLUDE <subfolder>...] [DEPENDS <library or target>...])
# makes nexory_<name> from the folder's whole tree. A folder with no sources
# yet is an interface library that still carries its dependencies, so files
# dropped into it later build against the same edges.
function(nexory_library name)
  cmake_parse_arguments(ARG "" "DIR" "EXCLUDE;DEPENDS" ${ARGN})
  set(target nexory_${name})
  _nexory_resolve_depends(depends ${target} ${ARG_DEPENDS})
  _nexory_tree_sources(sources "${PROJECT_SOURCE_DIR}/${ARG_DIR}" ${ARG_EXCLUDE})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    # Sections of their own, as JUCE's units: a program's link leaves out
    # what it never reaches of a library (see nexory_program).
    target_compile_options(${target} PRIVATE ${NEXORY_WARNINGS} -ffunction-sections -fdata-sections)
    target_link_libraries(${target} PUBLIC ${depends})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} INTERFACE ${depends})
  endif()
  _nexory_layer(${target} "${ARG_DIR}" "${ARG_EXCLUDE}" "${depends}")
endfunction()

# nexory_program(<program name> DIR <folder> [DEPENDS ...]): one program from
# the .cpp files of its folder tree.
function(nexory_program name)
  cmake_parse_arguments(ARG "" "DIR" "DEPENDS" ${ARGN})
  _nexory_resolve_depends(depends ${name} ${ARG_DEPENDS})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${ARG_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${NEXORY_WARNINGS})
  target_link_libraries(${name} PRIVATE ${depends})
  # A smaller program file, less of it mapped: sections nothing reaches are
  # left out, and the relative relocations are packed (the loader otherwise
  # reads a table of some 700 kB at every start of the desktop program).
  target_link_options(${name} PRIVATE -Wl,--gc-sections -Wl,-z,pack-relative-relocs)
  _nexory_layer(program:${name} "${ARG_DIR}" "" "${depends}")
endfunction()

# nexory_tests(<name> DIR <tests folder> [DEPENDS ...] [PROCESSORS n] [COST s]): one test
# program test_<name> of every *_test.cpp in the folder tree (test-programs/
# left out), plus the shared test support, discovered into CTest case by case.
# PROCESSORS is what one case takes of `ctest -j`: a case that runs a whole
# machine (X server, programs, services) counts for several. COST is about
# how many seconds one case takes: ctest starts the costliest first, so the
# slowest cases do not start last on a tree that has no timings of its own
# yet (a clean checkout); a tree's measured timings replace it.
function(nexory_tests name)
  cmake_parse_arguments(ARG "" "DIR;PROCESSORS;COST" "DEPENDS" ${ARGN})
  if(NOT ARG_PROCESSORS)
    set(ARG_PROCESSORS 1)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  _nexory_resolve_depends(depends test_${name} ${ARG_DEPENDS})
  set(dir "${PROJECT_SOURCE_DIR}/${ARG_DIR}")
  set(sources "")
  if(IS_DIRECTORY "${dir}")
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE "${dir}" "${dir}/*_test.cpp")
    foreach(file IN LISTS found)
      if(NOT file MATCHES "(^|/)test-programs/")
        list(APPEND sources "${dir}/${file}")
      endif()
    endforeach()
  endif()
  if(NOT sources)
    return()
  endif()
  set(target test_${name})
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${NEXORY_WARNINGS})
  target_link_libraries(${target} PRIVATE nexory_test_support ${depends} GTest::gtest GTest::gmock)
  # A display name no server answers: a test that wants a window starts its
  # own virtual display, and nothing falls back to somebody's ":0".
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 PROCESSORS ${ARG_PROCESSORS} COST ${ARG_COST} ENVIRONMENT "DISPLAY=:nexory-no-display")
endfunction()

# Test-only programs: every <tests folder>/test-programs/<name>/ becomes a program
# <name> built from its *.cpp files, so that tests can start real processes
# (services, peers, holders of files).
function(nexory_test_programs)
  cmake_parse_arguments(ARG "" "DIR" "DEPENDS" ${ARGN})
  _nexory_resolve_depends(depends "${ARG_DIR}/test-programs" ${ARG_DEPENDS})
  file(GLOB program_dirs CONFIGURE_DEPENDS LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/${ARG_DIR}/test-programs/*")
  foreach(dir IN LISTS program_dirs)
    if(IS_DIRECTORY "${dir}")
      get_filename_component(name "${dir}" NAME)
      file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
      add_executable(${name} ${sources})
      target_compile_options(${name} PRIVATE ${NEXORY_WARNINGS})
      target_link_libraries(${name} PRIVATE ${depends})
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/test-programs")
    endif()
  endforeach()
endfunction()
