/*
 * Exports the base library's symbols while building it on Windows, imports them otherwise, and
 * marks them visible elsewhere.
 */
#pragma once

#if defined(_WIN32)
#if defined(KESTRO_BASE_BUILD)
#define KESTRO_BASE_API __declspec(dllexport)
#else
#define KESTRO_BASE_API __declspec(dllimport)
#endif
#else
#define KESTRO_BASE_API __attribute__((visibility("default")))
#endif
