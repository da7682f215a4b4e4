# The names of this build (the local test configuration by default), written
# once into the generated header common/names/names.h with the version of
# project(): the programs and the tests take them from there.
set(NEXORY_AGENT_SERVICE "TorvaNexoryTestAgent" CACHE STRING "Service name of the agent")
set(NEXORY_UPDATER_SERVICE "TorvaNexoryTestUpdater" CACHE STRING "Service name of the updater")
set(NEXORY_AGENT_PIPE "store.torva.nexory.localtest.agent" CACHE STRING "Name of the agent's local pipe")
set(NEXORY_SETUP_ID "{7C2D9A41-3E58-4B07-9F16-A2C4D8E05B93}" CACHE STRING "Identifier of the setup's uninstall key")
foreach(name NEXORY_AGENT_SERVICE NEXORY_UPDATER_SERVICE NEXORY_AGENT_PIPE NEXORY_SETUP_ID)
  if("${${name}}" STREQUAL "" OR "${${name}}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${name} must be a non-empty text without quotes or backslashes")
  endif()
endforeach()
configure_file("${PROJECT_SOURCE_DIR}/common/names/names.h.in"
               "${PROJECT_BINARY_DIR}/generated/common/names/names.h" @ONLY)
