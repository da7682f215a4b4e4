# The six embedded typefaces: instanced from the pinned variable font that
# scripts/setup fetched (app/resources/typefaces.lock), compiled into the
# resources library as byte arrays.
find_program(NEXORY_FONT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT NEXORY_FONT_PYTHON)
  find_program(NEXORY_FONT_PYTHON python3 REQUIRED)
endif()
execute_process(COMMAND "${NEXORY_FONT_PYTHON}" -c "import fontTools, brotli"
  RESULT_VARIABLE _fonttools_missing OUTPUT_QUIET ERROR_QUIET)
if(_fonttools_missing)
  message(FATAL_ERROR "${NEXORY_FONT_PYTHON} has no fontTools or brotli: run scripts/setup")
endif()

set(_lock "${PROJECT_SOURCE_DIR}/app/resources/typefaces.lock")
set(_packages "${PROJECT_SOURCE_DIR}/.deps/typefaces")
set(_script "${PROJECT_SOURCE_DIR}/tools/typefaces/make_typefaces.py")
set(_faces "${PROJECT_BINARY_DIR}/typefaces")
set(_source "${PROJECT_BINARY_DIR}/generated/typeface_data.cpp")
set(_licences
  "${PROJECT_SOURCE_DIR}/updater/data/LICENSE.Archivo-OFL.txt"
  "${PROJECT_SOURCE_DIR}/updater/data/LICENSE.Poppins-OFL.txt")
# The tarballs the lock names, as npm pack names them.
set(_tarballs "")
file(STRINGS "${_lock}" _pins REGEX "^@")
foreach(pin IN LISTS _pins)
  string(REGEX REPLACE "^@([^/ ]+)/([^ ]+) ([^ ]+) .*$" "\\1-\\2-\\3.tgz" _name "${pin}")
  list(APPEND _tarballs "${_packages}/${_name}")
endforeach()
file(MAKE_DIRECTORY "${_faces}" "${PROJECT_BINARY_DIR}/generated")
add_custom_command(
  OUTPUT "${_source}"
  COMMAND "${NEXORY_FONT_PYTHON}" "${_script}" --lock "${_lock}" --packages "${_packages}"
          --source "${_source}" --faces "${_faces}"
          --archivo-licence "${PROJECT_SOURCE_DIR}/updater/data/LICENSE.Archivo-OFL.txt"
          --poppins-licence "${PROJECT_SOURCE_DIR}/updater/data/LICENSE.Poppins-OFL.txt"
          --texts "${PROJECT_SOURCE_DIR}/app/resources/text_table.tsv"
  DEPENDS "${_script}" "${_lock}" ${_licences} "${PROJECT_SOURCE_DIR}/app/resources/text_table.tsv"
          ${_tarballs}
  COMMENT "Instancing the typefaces"
  VERBATIM)
target_sources(nexory_app_resources PRIVATE "${_source}")
