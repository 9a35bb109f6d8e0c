# The commit suffix of the version text is taken from git when the build is configured.
find_package(Git QUIET)
set(TELVIK_COMMIT "0000000")
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _rc ERROR_QUIET)
  if(_rc EQUAL 0 AND _commit MATCHES "^[0-9a-f]+$")
    set(TELVIK_COMMIT "${_commit}")
  endif()
endif()
# The build time is taken once per commit and kept in the cache: a new time at every
# configure would rewrite the generated header and relink the program on every run.
if(NOT TELVIK_BUILT_AT OR NOT "${TELVIK_BUILT_AT_COMMIT}" STREQUAL "${TELVIK_COMMIT}")
  string(TIMESTAMP _built_at "%Y-%m-%dT%H:%M:%SZ" UTC)
  set(TELVIK_BUILT_AT "${_built_at}" CACHE INTERNAL "When the build of TELVIK_BUILT_AT_COMMIT was configured")
  set(TELVIK_BUILT_AT_COMMIT "${TELVIK_COMMIT}" CACHE INTERNAL "")
endif()
set(TELVIK_VERSION_NUMBER "${PROJECT_VERSION}")
configure_file(${CMAKE_SOURCE_DIR}/app/version_info.hpp.in ${CMAKE_BINARY_DIR}/generated/version_info.hpp @ONLY)
