# Build settings: values that differ between builds and deployments. Never literals in the code.
set(TOVREN_APP_ID "org.tovren.Tovren" CACHE STRING "Application identifier (also the window's application id)")
set(TOVREN_WEBSITE_URL "https://tovren.org" CACHE STRING "Product web site address")
set(TOVREN_RELEASE_BASE_URL "https://releases.tovren.org" CACHE STRING "Release server base address (update check, source archive)")
set(TOVREN_USAGE_REPORT_URL "" CACHE STRING "Usage-report service address (empty: nothing is sent)")
set(TOVREN_USAGE_REPORT_KEY "" CACHE STRING "Usage-report application key (empty: nothing is sent)")

# Build identifier: UTC build time and the first 8 hex digits of the source revision, fixed at configure time.
string(TIMESTAMP TOVREN_BUILD_TIME "%Y%m%dT%H%M%SZ" UTC)
execute_process(COMMAND git rev-parse HEAD
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  OUTPUT_VARIABLE TOVREN_SOURCE_REVISION OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET RESULT_VARIABLE _rev_result)
if(NOT _rev_result EQUAL 0 OR TOVREN_SOURCE_REVISION STREQUAL "")
  set(TOVREN_SOURCE_REVISION "0000000000000000000000000000000000000000")
endif()
string(SUBSTRING "${TOVREN_SOURCE_REVISION}" 0 8 _rev8)
set(TOVREN_BUILD_ID "${TOVREN_BUILD_TIME}-${_rev8}" CACHE STRING "Build identifier")
set(TOVREN_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_config.h.in ${TOVREN_GENERATED_DIR}/tovren/build_config.h @ONLY)
