#pragma once

#include "engine/plugin_registrar.h"
#include "kestro/kestro_url_opener_plugin_export.h"

// The URL opener: shows an address in the default web browser.
extern "C" KESTRO_URL_OPENER_PLUGIN_API void kestro_url_opener_plugin_register(
    kestro::engine::PluginRegistrar* registrar);
