/*
 * Splits a UTF-16 command line by Windows rules with CommandLineToArgvW, drops the program path
 * and converts each argument to UTF-8.
 */
#include "host/windows/engine_arguments.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cwchar>

namespace kestro::host {

std::vector<std::string> EngineArgumentsFromCommandLine() {
    return EngineArgumentsFrom(GetCommandLineW());
}

std::vector<std::string> EngineArgumentsFrom(const wchar_t* commandLine) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** split = CommandLineToArgvW(commandLine, &count);
    // A line that cannot be split gives no arguments at all.
    if (split == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(WideToUtf8(split[i]));
    }
    LocalFree(split);
    return arguments;
}

std::string WideToUtf8(const wchar_t* text) {
    if (text == nullptr) {
        return {};
    }
    // Passing -1 makes the count include the terminator, hence the minus one. With
    // WC_ERR_INVALID_CHARS a lone surrogate gives 0, so needed is -1 and the result is empty.
    const int needed =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr) -
        1;
    const auto length = static_cast<int>(std::wcslen(text));
    if (needed <= 0) {
        return {};
    }
    std::string converted(static_cast<std::size_t>(needed), '\0');
    // Converted by explicit length, so the output fills exactly `needed` bytes and writes no
    // terminator.
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, converted.data(), needed,
                            nullptr, nullptr) == 0) {
        return {};
    }
    return converted;
}

}  // namespace kestro::host
