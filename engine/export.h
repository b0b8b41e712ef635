/*
 * Exports on a Windows engine build, imports on other Windows builds; elsewhere symbols stay
 * visible.
 */
#pragma once

#if defined(_WIN32)
#if defined(KESTRO_ENGINE_BUILD)
#define KESTRO_ENGINE_API __declspec(dllexport)
#else
#define KESTRO_ENGINE_API __declspec(dllimport)
#endif
#else
#define KESTRO_ENGINE_API __attribute__((visibility("default")))
#endif
