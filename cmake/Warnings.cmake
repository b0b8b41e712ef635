# Every target of ours compiles warning-free with these; the sanitizer build adds ASan+UBSan,
# the fuzz build adds them too, with libFuzzer's coverage hooks in the code under test.
function(kestro_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII)
  if(WIN32)
    # The wide-character Win32 functions and macros throughout.
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  if(KESTRO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(KESTRO_FUZZ)
    # Undefined behaviour must abort: a report that lets the run go on is never kept as a crash.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                             -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# The export macro <MACRO> of a shared library, in the generated header
# kestro/<target>_export.h: dllexport while building it on Windows, dllimport for its
# users, default visibility elsewhere.
include(GenerateExportHeader)
function(kestro_export_header target macro)
  generate_export_header(${target} EXPORT_MACRO_NAME ${macro}
                         EXPORT_FILE_NAME ${PROJECT_BINARY_DIR}/generated/kestro/${target}_export.h)
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/generated)
endfunction()
