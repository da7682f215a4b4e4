# The programs the system installs carry no debug information, as a Windows
# build keeps its symbols in a PDB beside the program: after each link the
# debug information and the symbol table go into <program>.debug beside the
# built program (gdb finds it through the program's debug link), and the
# program itself is stripped. Runs before the program is signed, so the
# signature covers the stripped file.
find_program(NEXORY_OBJCOPY NAMES objcopy REQUIRED)

function(nexory_keep_debug_beside target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${NEXORY_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>" "$<TARGET_FILE:${target}>.debug"
    COMMAND "${NEXORY_OBJCOPY}" --strip-all "--add-gnu-debuglink=$<TARGET_FILE:${target}>.debug"
            "$<TARGET_FILE:${target}>"
    COMMENT "Keeping the debug information of ${target} beside it"
    VERBATIM)
endfunction()
