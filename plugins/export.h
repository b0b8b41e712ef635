#pragma once

#if defined(_WIN32)
#define KESTRO_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define KESTRO_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
