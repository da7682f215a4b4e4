set(NEXORY_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)

# One static library for the sources of one folder (not its subfolders).
# A folder without sources yet makes no library, so nothing links an empty one.
function(nexory_folder_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/${folder}/*.h")
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(target nexory_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
    target_compile_options(${target} PRIVATE ${NEXORY_WARNINGS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  endif()
  cmake_parse_arguments(ARG "" "" "PUBLIC" ${ARGN})
  if(sources)
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC})
  else()
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC})
  endif()
endfunction()

# One test program per test folder: every *_test.cpp in it, plus the shared
# test support, discovered into CTest case by case.
function(nexory_folder_tests folder)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*_test.cpp")
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name "${folder}")
  set(target test_${name})
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${NEXORY_WARNINGS})
  target_link_libraries(${target} PRIVATE nexory_test_support ${ARGN} GTest::gtest GTest::gmock)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# Test-only programs: every tests/<folder>/programs/<name>/ becomes a program
# <name> built from its *.cpp files and linked with the given libraries, so
# that tests can start real processes (services, peers, holders of files).
function(nexory_test_programs folder)
  file(GLOB program_dirs CONFIGURE_DEPENDS LIST_DIRECTORIES true "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/programs/*")
  foreach(dir IN LISTS program_dirs)
    if(IS_DIRECTORY "${dir}")
      get_filename_component(name "${dir}" NAME)
      file(GLOB sources CONFIGURE_DEPENDS "${dir}/*.cpp")
      add_executable(${name} ${sources})
      target_compile_options(${name} PRIVATE ${NEXORY_WARNINGS})
      target_link_libraries(${name} PRIVATE ${ARGN})
      set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/test-programs")
    endif()
  endforeach()
endfunction()
