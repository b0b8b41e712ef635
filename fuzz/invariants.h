#pragma once

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string_view>

namespace kestro::fuzz {

// A broken invariant aborts: libFuzzer keeps only inputs that crash, and the build
// defines NDEBUG, so assert() would check nothing.
[[noreturn]] inline void fail(std::string_view what) {
    std::cerr << "Broken invariant: " << what << '\n' << std::flush;
    std::abort();
}

inline void require(bool holds, std::string_view what) {
    if (!holds) {
        fail(what);
    }
}

// Judged by nlohmann/json's strict encoder, not by Qt, which produced most of the texts
// checked here.
inline bool isValidUtf8(std::string_view text) {
    try {
        (void)nlohmann::json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

}  // namespace kestro::fuzz
