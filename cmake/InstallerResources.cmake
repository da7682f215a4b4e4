# What the setup package and the installer carry (platform/processes/program_resources.h).
#
# The setup package (HarbelleNexorySetup) carries the programs and the
# installation data files and places and registers them. The installer
# carries the signed package and its SHA-256 (RCDATA 12 and 13), its two
# pictures (RCDATA 10 and 11, drawn at build time from the control table)
# and its icon (icon group 2). In the stand-in machine the installer is
# "Harbelle Nexory Installer.exe".

set(NEXORY_INSTALLER_PICTURES "${PROJECT_BINARY_DIR}/generated/installer-pictures")
add_custom_command(
  OUTPUT "${NEXORY_INSTALLER_PICTURES}/welcome-fr.png" "${NEXORY_INSTALLER_PICTURES}/welcome-en.png"
         "${NEXORY_INSTALLER_PICTURES}/icon.png"
  COMMAND nexory-installer-pictures "${NEXORY_INSTALLER_PICTURES}" "${PROJECT_VERSION}"
  DEPENDS nexory-installer-pictures
  COMMENT "Drawing the installer's pictures"
  VERBATIM)

set(package 10 TorvaNexoryAgent.exe $<TARGET_FILE:TorvaNexoryAgent>
            10 TorvaNexoryUpdater.exe $<TARGET_FILE:TorvaNexoryUpdater>)
if(TARGET TorvaNexory)
  list(APPEND package 10 TorvaNexory.exe $<TARGET_FILE:TorvaNexory>)
endif()
foreach(name IN LISTS NEXORY_FONT_LICENCE_FILES)
  list(APPEND package 10 ${name} "${PROJECT_SOURCE_DIR}/updater/data/${name}")
endforeach()
nexory_program_resources(HarbelleNexorySetup ${package})
nexory_version_resource(HarbelleNexorySetup)

nexory_program_resources(HarbelleNexoryInstaller
  14 "#2" "${NEXORY_INSTALLER_PICTURES}/icon.png"
  10 "#10" "${NEXORY_INSTALLER_PICTURES}/welcome-fr.png"
  10 "#11" "${NEXORY_INSTALLER_PICTURES}/welcome-en.png"
  10 "#12" $<TARGET_FILE:HarbelleNexorySetup>
  10 "#13" sha256:$<TARGET_FILE:HarbelleNexorySetup>)
nexory_version_resource(HarbelleNexoryInstaller)
