# The text table: app/resources/text_table.tsv becomes, at build time, the
# enumeration ui::Text (generated/app/text_ids.h) and the rows that
# app/look/text_table.cpp compiles in (generated/app/text_rows.inc).
set(NEXORY_TEXT_TABLE "${PROJECT_SOURCE_DIR}/app/resources/text_table.tsv")
set(NEXORY_TEXT_TABLE_OUTPUTS
  "${PROJECT_BINARY_DIR}/generated/app/text_ids.h"
  "${PROJECT_BINARY_DIR}/generated/app/text_rows.inc")

add_custom_command(
  OUTPUT ${NEXORY_TEXT_TABLE_OUTPUTS}
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/make-text-table.py"
          "${NEXORY_TEXT_TABLE}" "${PROJECT_BINARY_DIR}/generated/app"
  DEPENDS "${NEXORY_TEXT_TABLE}" "${PROJECT_SOURCE_DIR}/tools/make-text-table.py"
  COMMENT "Making the text table"
  VERBATIM)

# The library that owns the table lists the outputs as its sources, so every
# target that links it waits for them before compiling.
function(nexory_text_table target)
  target_sources(${target} PRIVATE ${NEXORY_TEXT_TABLE_OUTPUTS})
endfunction()
