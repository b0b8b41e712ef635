# The settings fixed for one build: the origins of the Jira server and of the tracker
# server, and the three secrets shared with the tracker server. They are compiled into
# the application library and the sandbox; they never appear in the source.
#
# Give them as cache variables (-DKESTRO_JIRA_BASE_URL=...) or all at once in a file:
#   cmake -DKESTRO_BUILD_SETTINGS=/secure/place/company.cmake ...
# where the file holds set(KESTRO_... "...") lines.
#
# The defaults point at the development sandbox on this machine; their secrets are for
# development only and must never be used for a release.

if(KESTRO_BUILD_SETTINGS)
  if(NOT EXISTS "${KESTRO_BUILD_SETTINGS}")
    message(FATAL_ERROR "KESTRO_BUILD_SETTINGS names ${KESTRO_BUILD_SETTINGS}, which does not exist")
  endif()
  include("${KESTRO_BUILD_SETTINGS}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/DevelopmentSettings.cmake)

set(KESTRO_SANDBOX_PORT 18080 CACHE STRING "Port of the development sandbox on 127.0.0.1")
set(KESTRO_JIRA_BASE_URL "http://127.0.0.1:${KESTRO_SANDBOX_PORT}" CACHE STRING "Origin of the Jira server")
set(KESTRO_TRACKER_BASE_URL "http://127.0.0.1:${KESTRO_SANDBOX_PORT}" CACHE STRING "Origin of the tracker server")
set(KESTRO_PASSWORD_PREFIX "${KESTRO_DEVELOPMENT_PASSWORD_PREFIX}" CACHE STRING "Placed before the e-mail address in the derived password (32 letters and digits)")
set(KESTRO_PASSWORD_SUFFIX "${KESTRO_DEVELOPMENT_PASSWORD_SUFFIX}" CACHE STRING "Placed after the e-mail address in the derived password (32 letters and digits)")
set(KESTRO_SIGNATURE_SECRET "${KESTRO_DEVELOPMENT_SIGNATURE_SECRET}" CACHE STRING "Placed last in the activity report's signature (32 letters and digits)")

include(${CMAKE_CURRENT_LIST_DIR}/CheckBuildSettings.cmake)

# Whether the program of this build talks to the sandbox on this machine, decided here
# once: the tests that run the program start a sandbox on this port (0: they cannot).
set(KESTRO_TEST_SANDBOX_PORT 0)
if(KESTRO_JIRA_BASE_URL STREQUAL "http://127.0.0.1:${KESTRO_SANDBOX_PORT}" AND
   KESTRO_TRACKER_BASE_URL STREQUAL KESTRO_JIRA_BASE_URL)
  set(KESTRO_TEST_SANDBOX_PORT ${KESTRO_SANDBOX_PORT})
endif()
set(KESTRO_TEST_SANDBOX_PORT ${KESTRO_TEST_SANDBOX_PORT} CACHE INTERNAL
    "The sandbox port the program tests use, 0 when the program talks to other servers")

# Written where only the build reads it; the secrets do not show in the configure log.
configure_file(${PROJECT_SOURCE_DIR}/cmake/build_settings.h.in
               ${PROJECT_BINARY_DIR}/generated/kestro/build_settings.h @ONLY)
