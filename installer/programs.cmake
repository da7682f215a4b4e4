# The bootstrap installer and the setup package it carries.
#
# The setup package (HarbelleNexorySetup) carries the programs and the
# installation data files as resources and places and registers them; it is
# signed like the other programs. The installer carries the signed package
# and its SHA-256 (RCDATA 12 and 13), its two pictures (RCDATA 10 and 11)
# and its icon (icon group 2). In the stand-in machine it is
# "Harbelle Nexory Installer.exe".

# The pictures are drawn at build time from the control table.
add_executable(nexory-installer-pictures "${CMAKE_CURRENT_LIST_DIR}/pictures/main.cpp")
target_compile_options(nexory-installer-pictures PRIVATE ${NEXORY_WARNINGS})
target_link_libraries(nexory-installer-pictures PRIVATE nexory_installer)
set(NEXORY_INSTALLER_PICTURES "${PROJECT_BINARY_DIR}/generated/installer-pictures")
add_custom_command(
  OUTPUT "${NEXORY_INSTALLER_PICTURES}/welcome-fr.png" "${NEXORY_INSTALLER_PICTURES}/welcome-en.png"
         "${NEXORY_INSTALLER_PICTURES}/icon.png"
  COMMAND nexory-installer-pictures "${NEXORY_INSTALLER_PICTURES}" "${PROJECT_VERSION}"
  DEPENDS nexory-installer-pictures
  COMMENT "Drawing the installer's pictures"
  VERBATIM)

add_executable(HarbelleNexoryInstaller "${CMAKE_CURRENT_LIST_DIR}/program/main.cpp")
target_compile_options(HarbelleNexoryInstaller PRIVATE ${NEXORY_WARNINGS})
target_link_libraries(HarbelleNexoryInstaller PRIVATE nexory_installer)
nexory_version_resource(HarbelleNexoryInstaller)

add_executable(HarbelleNexorySetup "${CMAKE_CURRENT_LIST_DIR}/setup/program/main.cpp")
target_compile_options(HarbelleNexorySetup PRIVATE ${NEXORY_WARNINGS})
target_link_libraries(HarbelleNexorySetup PRIVATE nexory_installer_setup)
nexory_version_resource(HarbelleNexorySetup)

# Once every folder is read: the desktop application goes into the package
# when the build makes it.
function(nexory_installer_resources)
  set(package 10 TorvaNexoryAgent.exe $<TARGET_FILE:TorvaNexoryAgent>
              10 TorvaNexoryUpdater.exe $<TARGET_FILE:TorvaNexoryUpdater>)
  if(TARGET TorvaNexory)
    list(APPEND package 10 TorvaNexory.exe $<TARGET_FILE:TorvaNexory>)
  endif()
  foreach(name IN LISTS NEXORY_FONT_LICENCE_FILES)
    list(APPEND package 10 ${name} "${PROJECT_SOURCE_DIR}/updater/data/${name}")
  endforeach()
  nexory_program_resources(HarbelleNexorySetup ${package})
  if(COMMAND nexory_sign_program)
    nexory_sign_program(HarbelleNexorySetup)
    nexory_sign_program(HarbelleNexoryInstaller)
  endif()
  nexory_program_resources(HarbelleNexoryInstaller
    14 "#2" "${NEXORY_INSTALLER_PICTURES}/icon.png"
    10 "#10" "${NEXORY_INSTALLER_PICTURES}/welcome-fr.png"
    10 "#11" "${NEXORY_INSTALLER_PICTURES}/welcome-en.png"
    10 "#12" $<TARGET_FILE:HarbelleNexorySetup>
    10 "#13" sha256:$<TARGET_FILE:HarbelleNexorySetup>)
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL nexory_installer_resources)
