# Files of the installation that lie beside the programs, and the build
# settings of the installation's records.
#
# The font licence texts are data (updater/data/): the build installs them
# beside the programs and compiles the same bytes into the updater, which
# rewrites a licence file that differs from them.

set(NEXORY_DEVELOPMENT_HOST "dev.harbelle-web.com" CACHE STRING
  "The maker's development web site (20 characters): links to it are removed from the uninstall entry")
string(LENGTH "${NEXORY_DEVELOPMENT_HOST}" _dev_host_length)
if(NOT _dev_host_length EQUAL 20)
  message(FATAL_ERROR "NEXORY_DEVELOPMENT_HOST must have 20 characters")
endif()
string(TOLOWER "${NEXORY_DEVELOPMENT_HOST}" NEXORY_DEVELOPMENT_HOST_LOWER)

set(NEXORY_FONT_LICENCE_FILES LICENSE.Poppins-OFL.txt LICENSE.Archivo-OFL.txt)
set(_licence_entries "")
set(_licence_arrays "")
set(_index 0)
foreach(name IN LISTS NEXORY_FONT_LICENCE_FILES)
  set(source "${PROJECT_SOURCE_DIR}/updater/data/${name}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
  file(READ "${source}" hex HEX)
  file(SIZE "${source}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND _licence_arrays "const unsigned char licence${_index}[] = {${bytes}};\n")
  string(APPEND _licence_entries "    {\"${name}\", licence${_index}, ${size}},\n")
  math(EXPR _index "${_index} + 1")
  configure_file("${source}" "${PROJECT_BINARY_DIR}/${name}" COPYONLY)
  install(FILES "${source}" DESTINATION .)
endforeach()

set(_generated "${PROJECT_BINARY_DIR}/generated")
file(WRITE "${_generated}/installation_data.cpp.new"
"// Made by cmake/InstallData.cmake from updater/data/.
#include \"updater/repair/internal/installation_data.h\"

namespace torva::nexory::updates {
namespace {
${_licence_arrays}}

const FontLicence fontLicenceFiles[fontLicenceCount] = {
${_licence_entries}};

const char developmentHostName[] = \"${NEXORY_DEVELOPMENT_HOST_LOWER}\";

}  // namespace torva::nexory::updates
")
file(COPY_FILE "${_generated}/installation_data.cpp.new" "${_generated}/installation_data.cpp" ONLY_IF_DIFFERENT)
target_sources(nexory_updater PRIVATE "${_generated}/installation_data.cpp")
