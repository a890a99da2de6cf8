# The build-time Info map: project version, build number and short commit hash.
find_package(Git QUIET)
set(PELORIN_COMMIT_HASH "")
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE PELORIN_COMMIT_HASH
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
set(PELORIN_BUILD_NUMBER "1" CACHE STRING "Build number recorded in the Info map")
set(PELORIN_INFO_ENTRIES
  "    {\"CFBundleShortVersionString\", \"${PROJECT_VERSION}\"},\n    {\"CFBundleVersion\", \"${PELORIN_BUILD_NUMBER}\"},\n")
if(PELORIN_COMMIT_HASH)
  string(APPEND PELORIN_INFO_ENTRIES "    {\"PelorinCommitHash\", \"${PELORIN_COMMIT_HASH}\"},\n")
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/core/BuildInfo.h.in ${CMAKE_BINARY_DIR}/generated/BuildInfo.h @ONLY)
