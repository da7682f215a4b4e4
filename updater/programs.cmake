# The updater: on-demand LocalSystem service and console program.
add_executable(TorvaNexoryUpdater "${PROJECT_SOURCE_DIR}/updater/program/main.cpp")
target_compile_options(TorvaNexoryUpdater PRIVATE ${NEXORY_WARNINGS})
target_link_libraries(TorvaNexoryUpdater PRIVATE nexory_updater)
if(COMMAND nexory_sign_program)
  nexory_sign_program(TorvaNexoryUpdater)
endif()
