# The shipped folder of the Windows build, laid out as windeployqt would, and its zip:
# <build>/package/kestro_time_tracker/ and, beside it,
# kestro_time_tracker-<version>-windows-x64.zip. Built with everything else, so that the
# folder the end-to-end test runs is always the one of this build.

set(KESTRO_PACKAGE_NAME kestro_time_tracker)
set(KESTRO_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package/${KESTRO_PACKAGE_NAME})
set(KESTRO_PACKAGE_ZIP
    ${CMAKE_BINARY_DIR}/package/${KESTRO_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x64.zip)

# The Qt plugins are loaded at run time, so no import names them: the Windows platform,
# the style that QApplication picks on Windows, and the TLS backends (Schannel) for HTTPS.
# Image formats stay out: the only picture is a PNG, which Qt6Gui reads itself.
set(qt_plugins_dir ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
set(package_qt_plugins ${qt_plugins_dir}/platforms/qwindows.dll)
file(GLOB style_plugins ${qt_plugins_dir}/styles/*.dll)
file(GLOB tls_plugins ${qt_plugins_dir}/tls/*.dll)
if(NOT tls_plugins)
  message(FATAL_ERROR "The Qt in ${QT6_INSTALL_PREFIX} has no TLS backend in ${qt_plugins_dir}/tls")
endif()
list(APPEND package_qt_plugins ${style_plugins} ${tls_plugins})
foreach(plugin IN LISTS package_qt_plugins)
  if(NOT EXISTS ${plugin})
    message(FATAL_ERROR "The Qt in ${QT6_INSTALL_PREFIX} lacks ${plugin}")
  endif()
endforeach()

# What the layout copies from this build; the libraries the program links come along
# through its imports, but a change to any of them must lay the folder out again.
set(package_targets kestro_time_tracker kestro_base kestro_channels kestro_engine
                    kestro_active_window_plugin kestro_alert_dialog_plugin kestro_url_opener_plugin
                    app)
set(package_plugins $<TARGET_FILE:kestro_active_window_plugin>
                    $<TARGET_FILE:kestro_alert_dialog_plugin> $<TARGET_FILE:kestro_url_opener_plugin>)
# Where the imported DLLs may come from; whatever none of these holds is Windows' own.
set(package_search_dirs ${CMAKE_BINARY_DIR} ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
foreach(dll IN LISTS KESTRO_MINGW_RUNTIME_DLLS)
  get_filename_component(folder ${dll} DIRECTORY)
  list(APPEND package_search_dirs ${folder})
endforeach()
list(REMOVE_DUPLICATES package_search_dirs)

file(GLOB_RECURSE package_assets CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/*)
set(layout_script ${CMAKE_CURRENT_LIST_DIR}/WindowsPackageLayout.cmake)
add_custom_command(
  OUTPUT ${KESTRO_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND}
          "-DPACKAGE_DIR=${KESTRO_PACKAGE_DIR}"
          "-DPACKAGE_ZIP=${KESTRO_PACKAGE_ZIP}"
          "-DPROGRAM=$<TARGET_FILE:kestro_time_tracker>"
          "-DLIBRARIES=${package_plugins}"
          "-DDATA_DIR=${KESTRO_DATA_DIR}"
          "-DAPP_LIBRARY=$<TARGET_FILE:app>"
          "-DQT_PLUGINS_DIR=${qt_plugins_dir}"
          "-DQT_PLUGINS=${package_qt_plugins}"
          "-DMINGW_RUNTIME_DLLS=${KESTRO_MINGW_RUNTIME_DLLS}"
          "-DSEARCH_DIRS=${package_search_dirs}"
          "-DOBJDUMP=${CMAKE_OBJDUMP}"
          -P ${layout_script}
  DEPENDS ${package_targets} ${package_qt_plugins} ${KESTRO_MINGW_RUNTIME_DLLS} ${package_assets}
          ${layout_script}
  COMMENT "Laying out the shipped folder ${KESTRO_PACKAGE_DIR} and its zip"
  VERBATIM)
add_custom_target(windows_package ALL DEPENDS ${KESTRO_PACKAGE_ZIP})
add_dependencies(windows_package app_assets)
