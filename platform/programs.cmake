# The service control manager's broker: the only program that starts services.
add_executable(nexory-scm "${PROJECT_SOURCE_DIR}/platform/broker/main.cpp")
target_compile_options(nexory-scm PRIVATE ${NEXORY_WARNINGS})
target_link_libraries(nexory-scm PRIVATE nexory_platform)
# Where ensureServiceManager finds the broker when NEXORY_SCM_PROGRAM is not set.
target_compile_definitions(nexory_platform PRIVATE NEXORY_SCM_DEFAULT_PROGRAM="${PROJECT_BINARY_DIR}/nexory-scm")
