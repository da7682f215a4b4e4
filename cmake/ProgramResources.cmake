# Resources of a program (platform/processes/program_resources.h): the stand-in of a
# Windows resource section.
#
# nexory_program_resources(<target> <type> <name> <file> [<type> <name> <file>]...)
#   type: 10 (RT_RCDATA) or 14 (RT_GROUP_ICON); name: a text, or "#<n>" for
#   a numbered resource; file: the bytes (generator expressions allowed, so
#   another target's program can be carried). A file given as
#   "sha256:<path>" stands for the 64 lower-case hexadecimal characters of
#   that file's SHA-256, without terminator.
# The bytes are compiled in with the assembler's .incbin at build time; the
# generated source names each file's digest, so a compiler cache never hands
# back an object of older bytes.
function(nexory_program_resources target)
  set(folder "${PROJECT_BINARY_DIR}/generated/resources")
  set(list_file "${folder}/${target}.list")
  set(source "${folder}/${target}_resources.cpp")
  set(lines "")
  set(depends "")
  set(args ${ARGN})
  list(LENGTH args count)
  math(EXPR remainder "${count} % 3")
  if(count EQUAL 0 OR NOT remainder EQUAL 0)
    message(FATAL_ERROR "nexory_program_resources(${target}): give type, name and file for each resource")
  endif()
  while(args)
    list(POP_FRONT args type name file)
    string(APPEND lines "${type}|${name}|${file}\n")
    string(REGEX REPLACE "^sha256:" "" path "${file}")
    list(APPEND depends "${path}")
    if(path MATCHES "^\\$<TARGET_FILE:([^>]+)>$")
      add_dependencies(${target} ${CMAKE_MATCH_1})
    endif()
  endwhile()
  file(GENERATE OUTPUT "${list_file}" CONTENT "${lines}")
  string(MAKE_C_IDENTIFIER "${target}" symbol)
  add_custom_command(OUTPUT "${source}"
    COMMAND "${CMAKE_COMMAND}" "-DLIST=${list_file}" "-DOUTPUT=${source}" "-DSYMBOL=${symbol}"
            -P "${PROJECT_SOURCE_DIR}/cmake/program_resources_source.cmake"
    DEPENDS "${list_file}" ${depends} "${PROJECT_SOURCE_DIR}/cmake/program_resources_source.cmake"
    COMMENT "Resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}")
  set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-g0")
endfunction()
