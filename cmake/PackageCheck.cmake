# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files, before it makes the package:
# refuses a package that would pass for a release while it is a development build. The
# configuration alone cannot tell: "cpack -D CPACK_DEBIAN_PACKAGE_RELEASE=1" overrides it,
# and cpack run after a reconfiguration with a build-settings file, but before the build,
# packages the application library that still holds the development secrets. So this looks
# at the configuration's reasons and at the staged library itself.

if(CPACK_DEBIAN_PACKAGE_RELEASE MATCHES "~dev$")
  return()
endif()

if(CPACK_KESTRO_DEVELOPMENT_REASONS)
  list(JOIN CPACK_KESTRO_DEVELOPMENT_REASONS "; " reasons)
  message(FATAL_ERROR "Refusing to package a development build as the release "
                      "${CPACK_PACKAGE_NAME} ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}: "
                      "${reasons}. Configure with -DKESTRO_BUILD_SETTINGS=<file> (see README, "
                      "Build settings).")
endif()

set(app_library "${CPACK_TEMPORARY_DIRECTORY}${CPACK_KESTRO_APP_LIBRARY}")
if(NOT EXISTS "${app_library}")
  message(FATAL_ERROR "The staged package has no application library at ${app_library}")
endif()
foreach(secret IN LISTS CPACK_KESTRO_DEVELOPMENT_SECRETS)
  file(STRINGS "${app_library}" found LIMIT_COUNT 1 REGEX "${secret}")
  if(found)
    message(FATAL_ERROR "Refusing to package ${CPACK_KESTRO_APP_LIBRARY} as a release: it holds a "
                        "development secret. Build it with the build-settings file before packaging "
                        "(cmake --build <build> --target package).")
  endif()
endforeach()
