#pragma once

#include "engine/plugin_registrar.h"
#include "plugins/export.h"

// The URL opener: shows an address in the default web browser.
KESTRO_PLUGIN_EXPORT void kestro_url_opener_plugin_register(
    kestro::engine::PluginRegistrar* registrar);
