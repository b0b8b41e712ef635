# The secrets of development builds, which talk only to the sandbox on this machine.
# They are public with the repository: a build that talks to any other server is
# refused with them (CheckBuildSettings.cmake).
set(KESTRO_DEVELOPMENT_PASSWORD_PREFIX "DevOnlyPasswordPrefix00000000001")
set(KESTRO_DEVELOPMENT_PASSWORD_SUFFIX "DevOnlyPasswordSuffix00000000002")
set(KESTRO_DEVELOPMENT_SIGNATURE_SECRET "DevOnlySignatureSecret0000000003")
set(KESTRO_DEVELOPMENT_SECRETS ${KESTRO_DEVELOPMENT_PASSWORD_PREFIX}
    ${KESTRO_DEVELOPMENT_PASSWORD_SUFFIX} ${KESTRO_DEVELOPMENT_SIGNATURE_SECRET})

# Sets <out> to the names of the build's secret settings that hold one of them.
function(kestro_settings_with_development_secrets out)
  set(names)
  foreach(name KESTRO_PASSWORD_PREFIX KESTRO_PASSWORD_SUFFIX KESTRO_SIGNATURE_SECRET)
    list(FIND KESTRO_DEVELOPMENT_SECRETS "${${name}}" index)
    if(NOT index EQUAL -1)
      list(APPEND names ${name})
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
