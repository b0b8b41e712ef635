# Lays out the shipped folder of the Windows build and zips it; run by the windows_package
# target (cmake/WindowsPackage.cmake) with cmake -P, which passes every -D below.
#
# The DLLs come from what the files import, read from their PE headers with the MinGW
# objdump, as windeployqt does, from the program down: a Qt module that the program stops
# using leaves the folder by itself, and one it starts using cannot be forgotten. Imports
# that none of SEARCH_DIRS holds are Windows' own; the end-to-end test checks them against
# the system folder of a Windows prefix.
cmake_minimum_required(VERSION 3.25)

foreach(variable PACKAGE_DIR PACKAGE_ZIP PROGRAM LIBRARIES DATA_DIR APP_LIBRARY QT_PLUGINS_DIR
                 QT_PLUGINS MINGW_RUNTIME_DLLS SEARCH_DIRS OBJDUMP)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "WindowsPackageLayout.cmake needs -D${variable}=...")
  endif()
endforeach()

# What was there before may hold a DLL that nothing needs any more.
file(REMOVE_RECURSE ${PACKAGE_DIR} ${PACKAGE_ZIP})
file(MAKE_DIRECTORY ${PACKAGE_DIR})

# Every DLL the search folders hold, by its name in lower case: Windows matches import
# names without regard to case (IPHLPAPI.DLL), and the folders here are on Linux. (CMake's
# file(GET_RUNTIME_DEPENDENCIES) lowercases the names and then misses Qt6Core.dll.)
foreach(folder IN LISTS SEARCH_DIRS)
  file(GLOB dlls LIST_DIRECTORIES false ${folder}/*.[dD][lL][lL])
  foreach(dll IN LISTS dlls)
    get_filename_component(name ${dll} NAME)
    string(TOLOWER ${name} name)
    if(NOT DEFINED available_${name})  # the first folder wins: this build, then Qt, then MinGW
      set(available_${name} ${dll})
    endif()
  endforeach()
endforeach()

set(queue ${PROGRAM} ${LIBRARIES} ${APP_LIBRARY} ${QT_PLUGINS})
set(seen)
set(resolved)
set(from_windows)
while(queue)
  list(POP_FRONT queue file)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE headers ERROR_VARIABLE errors
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} cannot read ${file}: ${errors}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" name "${import}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" key)
    # API set names (api-ms-win-…) are contracts that the Windows loader maps to its own
    # DLLs; no file carries them.
    if(key IN_LIST seen OR key MATCHES "^(api|ext)-ms-")
      continue()
    endif()
    list(APPEND seen ${key})
    if(DEFINED available_${key})
      list(APPEND resolved ${available_${key}})
      list(APPEND queue ${available_${key}})
    else()
      list(APPEND from_windows ${name})
    endif()
  endforeach()
endwhile()

# Beside the program: it, the libraries it and its plugins import, and the MinGW runtime.
file(COPY ${PROGRAM} ${LIBRARIES} ${resolved} ${MINGW_RUNTIME_DLLS} DESTINATION ${PACKAGE_DIR})

# Qt finds its plugins in folders named by their type beside the program.
foreach(plugin IN LISTS QT_PLUGINS)
  file(RELATIVE_PATH relative ${QT_PLUGINS_DIR} ${plugin})
  get_filename_component(type_folder ${relative} DIRECTORY)
  file(COPY ${plugin} DESTINATION ${PACKAGE_DIR}/${type_folder})
endforeach()

# The application library and its assets, as the build makes them.
if(NOT EXISTS ${APP_LIBRARY})
  message(FATAL_ERROR "The application library ${APP_LIBRARY} is missing")
endif()
file(COPY ${DATA_DIR} DESTINATION ${PACKAGE_DIR})

list(SORT from_windows CASE INSENSITIVE)
list(JOIN from_windows " " from_windows)
message(STATUS "Left to Windows: ${from_windows}")

get_filename_component(package_parent ${PACKAGE_DIR} DIRECTORY)
get_filename_component(package_name ${PACKAGE_DIR} NAME)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${PACKAGE_ZIP} --format=zip ${package_name}
  WORKING_DIRECTORY ${package_parent}
  RESULT_VARIABLE zipped)
if(NOT zipped EQUAL 0)
  file(REMOVE ${PACKAGE_ZIP})
  message(FATAL_ERROR "Zipping ${PACKAGE_DIR} failed")
endif()
