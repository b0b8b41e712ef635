# Refuses build settings that would be unsafe or cannot work. Included by the build;
# also runs on its own: cmake -DKESTRO_JIRA_BASE_URL=... (all five) -P CheckBuildSettings.cmake

include(${CMAKE_CURRENT_LIST_DIR}/DevelopmentSettings.cmake)

# Sets <name>_IS_LOOPBACK in the caller's scope.
function(kestro_check_origin name)
  set(value "${${name}}")
  if(NOT value MATCHES "^(https?)://([^/?#]+)$")
    message(FATAL_ERROR "${name} must be an origin like https://jira.example.com, with no path "
                        "and no trailing slash; it is \"${value}\"")
  endif()
  set(scheme "${CMAKE_MATCH_1}")
  set(authority "${CMAKE_MATCH_2}")
  if(authority MATCHES "@")
    message(FATAL_ERROR "${name} must not carry user information; it is \"${value}\"")
  endif()
  string(REGEX REPLACE ":[0-9]+$" "" host "${authority}")
  set(loopback FALSE)
  if(host MATCHES "^(127\\.0\\.0\\.1|localhost|\\[::1\\])$")
    set(loopback TRUE)
  endif()
  if(scheme STREQUAL "http" AND NOT loopback)
    message(FATAL_ERROR "${name} must use https:// (plain http:// is only for a server on this "
                        "machine: 127.0.0.1, localhost or [::1]); it is \"${value}\"")
  endif()
  set(${name}_IS_LOOPBACK ${loopback} PARENT_SCOPE)
endfunction()

function(kestro_check_secret name)
  if(NOT "${${name}}" MATCHES "^[A-Za-z0-9]+$")
    message(FATAL_ERROR "${name} must be exactly 32 ASCII letters and digits")
  endif()
  string(LENGTH "${${name}}" length)
  if(NOT length EQUAL 32)
    message(FATAL_ERROR "${name} must be exactly 32 ASCII letters and digits; it has ${length} characters")
  endif()
endfunction()

kestro_check_origin(KESTRO_JIRA_BASE_URL)
kestro_check_origin(KESTRO_TRACKER_BASE_URL)
kestro_check_secret(KESTRO_PASSWORD_PREFIX)
kestro_check_secret(KESTRO_PASSWORD_SUFFIX)
kestro_check_secret(KESTRO_SIGNATURE_SECRET)

# The development secrets are in the repository for everyone to read: with them, anybody
# could sign reports as any user of a real tracker server.
if(NOT KESTRO_JIRA_BASE_URL_IS_LOOPBACK OR NOT KESTRO_TRACKER_BASE_URL_IS_LOOPBACK)
  kestro_settings_with_development_secrets(public)
  foreach(name IN LISTS public)
    message(FATAL_ERROR "${name} holds a development secret, which is public; a build for "
                        "servers other than this machine's needs the company's own secrets "
                        "(see README, Build settings)")
  endforeach()
endif()

