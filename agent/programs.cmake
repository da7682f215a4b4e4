# The agent service program. Inside the stand-in machine it keeps its Windows
# file name, "TorvaNexoryAgent.exe" (scripts/run installs it so).
add_executable(TorvaNexoryAgent "${CMAKE_CURRENT_LIST_DIR}/program/main.cpp")
target_compile_options(TorvaNexoryAgent PRIVATE ${NEXORY_WARNINGS})
target_link_libraries(TorvaNexoryAgent PRIVATE nexory_agent)
if(COMMAND nexory_sign_program)
  nexory_sign_program(TorvaNexoryAgent)
endif()
