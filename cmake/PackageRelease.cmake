# Whether a build may be packaged as a release. The development secrets are public with the
# repository and the sandbox lives on the developer's machine, so a package made with either
# must never pass for one that can be handed to users: only a build from a build-settings
# file, with the company's own secrets, for servers that are not this machine, without
# sanitizers, is a release. Any other is packaged under a version that says it is not.
#
# Included by Package.cmake after the build settings are checked; also runs on its own and
# prints the reasons, one a line (none for a release):
#   cmake [-DKESTRO_BUILD_SETTINGS=file] -DKESTRO_JIRA_BASE_URL=... (all five) -P PackageRelease.cmake

include(${CMAKE_CURRENT_LIST_DIR}/DevelopmentSettings.cmake)

# Sets <out> to the list of reasons why this build is not a release. Needs the checked
# settings (CheckBuildSettings.cmake sets <origin>_IS_LOOPBACK).
function(kestro_package_development_reasons out)
  set(reasons)
  if(NOT KESTRO_BUILD_SETTINGS)
    list(APPEND reasons "no build-settings file (KESTRO_BUILD_SETTINGS)")
  endif()
  kestro_settings_with_development_secrets(public)
  foreach(name IN LISTS public)
    list(APPEND reasons "${name} holds a development secret")
  endforeach()
  foreach(name KESTRO_JIRA_BASE_URL KESTRO_TRACKER_BASE_URL)
    if(${name}_IS_LOOPBACK)
      list(APPEND reasons "${name} is a server on this machine (${${name}})")
    endif()
  endforeach()
  if(KESTRO_SANITIZE)
    list(APPEND reasons "built with sanitizers (KESTRO_SANITIZE)")
  endif()
  set(${out} "${reasons}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  include(${CMAKE_CURRENT_LIST_DIR}/CheckBuildSettings.cmake)
  kestro_package_development_reasons(reasons)
  foreach(reason IN LISTS reasons)
    message(NOTICE "${reason}")
  endforeach()
endif()
