# What the Windows build (MinGW-w64, against the Qt of scripts/windows/build-qt) needs that
# the Linux build finds on the system: the JSON headers from the Windows prefix, the MinGW
# runtime DLLs every program needs beside it, and Wine to run the test programs.

# The Windows build may not look into the Linux headers; its prefix holds a copy of the
# header-only library.
find_path(KESTRO_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp REQUIRED)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${KESTRO_NLOHMANN_JSON_INCLUDE})

set(KESTRO_MINGW_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The MinGW runtime ${dll} was not found beside ${CMAKE_CXX_COMPILER}")
  endif()
  file(REAL_PATH "${found}" found)
  list(APPEND KESTRO_MINGW_RUNTIME_DLLS ${found})
endforeach()

if(KESTRO_BUILD_TESTS)
  # Every test program runs under Wine, with the DLLs of Qt, MinGW and this build in reach.
  set(KESTRO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(wine_path ${QT6_INSTALL_PREFIX}/bin ${CMAKE_BINARY_DIR})
  foreach(dll IN LISTS KESTRO_MINGW_RUNTIME_DLLS)
    get_filename_component(folder ${dll} DIRECTORY)
    list(APPEND wine_path ${folder})
  endforeach()
  list(REMOVE_DUPLICATES wine_path)
  list(JOIN wine_path ":" wine_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env KESTRO_WINE_PREFIX=${KESTRO_WINE_PREFIX}
      KESTRO_WINE_PATH=${wine_path}
      ${PROJECT_SOURCE_DIR}/tests/support/with_wine.sh)
endif()
