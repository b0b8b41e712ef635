# Refuses build settings that would be unsafe or cannot work. Included by the build;
# also runs on its own: cmake -DKESTRO_JIRA_BASE_URL=... (all five) -P CheckBuildSettings.cmake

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
  if(scheme STREQUAL "http" AND NOT host MATCHES "^(127\\.0\\.0\\.1|localhost|\\[::1\\])$")
    message(FATAL_ERROR "${name} must use https:// (plain http:// is only for a server on this "
                        "machine: 127.0.0.1, localhost or [::1]); it is \"${value}\"")
  endif()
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

