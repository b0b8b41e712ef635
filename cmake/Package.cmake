# The Linux package: "cmake --build <build> --target package" (or cpack -G DEB in the build
# folder) makes <build>/package/kestro-time-tracker_<version>-<revision>_amd64.deb.
#
# It installs the shipped folder as it is in the build, in /opt/kestro-time-tracker: the
# program finds data/app.so beside itself and its libraries through $ORIGIN, so they stay
# together in a folder of their own rather than spread over the FHS places. Around it:
# the menu entry with the icon, /usr/bin/kestro-time-tracker, and a system-wide autostart
# entry that is off until an administrator turns it on (a conffile, so dpkg keeps that).
#
# Only a release build (PackageRelease.cmake) gets the revision 1; any other gets 1~dev and
# a description that says where it reports to, and PackageCheck.cmake refuses to package it
# under the release's name.

include(${CMAKE_CURRENT_LIST_DIR}/PackageRelease.cmake)

set(KESTRO_INSTALL_DIR /opt/kestro-time-tracker)
set(KESTRO_PACKAGE_MAINTAINER "Kestro <time-tracker@kestro.invalid>" CACHE STRING
    "The Maintainer of the Linux package")
set(linux_packaging ${PROJECT_SOURCE_DIR}/packaging/linux)

# What the package holds, in one place (as WindowsPackage.cmake has it for Windows). Each
# library finds the others through its own RUNPATH: a library's RUNPATH does not serve the
# libraries it loads, so the program's alone is not enough.
set(package_libraries kestro_base kestro_channels kestro_engine kestro_active_window_plugin
                      kestro_alert_dialog_plugin kestro_url_opener_plugin)
set_target_properties(${package_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS kestro_time_tracker ${package_libraries}
        RUNTIME DESTINATION ${KESTRO_INSTALL_DIR} LIBRARY DESTINATION ${KESTRO_INSTALL_DIR})
install(TARGETS app LIBRARY DESTINATION ${KESTRO_INSTALL_DIR}/data)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets
        DESTINATION ${KESTRO_INSTALL_DIR}/data/${KESTRO_ASSET_FOLDER_NAME})

install(FILES ${linux_packaging}/kestro-time-tracker.desktop DESTINATION /usr/share/applications)
install(FILES ${linux_packaging}/kestro_time_tracker.png
        DESTINATION /usr/share/icons/hicolor/48x48/apps RENAME kestro-time-tracker.png)
install(FILES ${linux_packaging}/kestro-time-tracker-autostart.desktop
        DESTINATION /etc/xdg/autostart RENAME kestro-time-tracker.desktop)
# Under GNOME on Wayland only the shell knows the focused window: its extension, there for
# every user and off until each user or the administrator turns it on.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/packaging/gnome-shell-extension/focus-reporter@kestro-time-tracker
        DESTINATION /usr/share/gnome-shell/extensions)
# The program resolves its folder through /proc/self/exe, so it runs through the link too.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/linux-package)
file(CREATE_LINK ${KESTRO_INSTALL_DIR}/kestro_time_tracker
     ${CMAKE_BINARY_DIR}/linux-package/kestro-time-tracker SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/linux-package/kestro-time-tracker DESTINATION /usr/bin)

kestro_package_development_reasons(KESTRO_PACKAGE_DEVELOPMENT_REASONS)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestro-time-tracker)
set(CPACK_PACKAGE_VENDOR Kestro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reports working activity and books the time on Jira issues")
# Debian shows the description as written: a line each, an empty line between paragraphs.
string(CONCAT description
       "Kestro Time Tracker is left running all day. It reports the user's activity\n"
       "(the application in front, the chosen Jira issue, idle or not) to the\n"
       "company's tracker server every 5 seconds, books the time spent on the chosen\n"
       "issue as Jira worklogs, and reminds the user when the work day and lunch\n"
       "begin and end. The Jira token is kept in the desktop's Secret Service.")
if(KESTRO_PACKAGE_DEVELOPMENT_REASONS)
  set(CPACK_DEBIAN_PACKAGE_RELEASE "1~dev")
  string(PREPEND CPACK_PACKAGE_DESCRIPTION_SUMMARY "DEVELOPMENT BUILD: ")
  string(APPEND description "\n\nDEVELOPMENT BUILD, NOT A RELEASE, for the sandbox and the tests on this machine:")
  foreach(reason IN LISTS KESTRO_PACKAGE_DEVELOPMENT_REASONS)
    string(APPEND description "\n - ${reason}")
  endforeach()
  # Not last: CPack reflows the last line of a description.
  string(APPEND description "\nNever install it for users.")
  list(JOIN KESTRO_PACKAGE_DEVELOPMENT_REASONS "; " reasons)
  message(STATUS "The Linux package is a development build: ${reasons}")
else()
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${description}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTRO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# dpkg-shlibdeps names the packages of every library the files link. Qt's X11 platform and
# TLS backend, which Qt loads by name, come with libqt6gui6 and libqt6network6; two other
# libraries loaded by name come with no package of ours: libsecret, which QtKeychain needs
# to reach the Secret Service (without it the token lasts one run), and libXcursor, which
# Qt's X11 platform takes the desktop's cursors from.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsecret-1-0, libxcursor1")
# Without a Secret Service the Jira token lasts one run; without a colour emoji font the
# issues' start buttons show a plain sign.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${linux_packaging}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageCheck.cmake)
set(CPACK_KESTRO_DEVELOPMENT_REASONS "${KESTRO_PACKAGE_DEVELOPMENT_REASONS}")
set(CPACK_KESTRO_DEVELOPMENT_SECRETS ${KESTRO_DEVELOPMENT_SECRETS})
set(CPACK_KESTRO_APP_LIBRARY ${KESTRO_INSTALL_DIR}/data/app.so)
include(CPack)
