#pragma once

#include <string>

#include "channels/channel_registry.h"
#include "kestro/kestro_engine_export.h"

class QWidget;

namespace kestro::engine {

// What a native plugin gets at registration: the channels to answer on and the view it
// may parent its dialogs to.
class KESTRO_ENGINE_API PluginRegistrar {
public:
    PluginRegistrar(std::string pluginName, channels::ChannelRegistry& channels, QWidget& view)
        : _pluginName(std::move(pluginName)), _channels(channels), _view(view) {}

    const std::string& pluginName() const { return _pluginName; }
    channels::ChannelRegistry& channels() { return _channels; }
    QWidget& view() { return _view; }

private:
    std::string _pluginName;
    channels::ChannelRegistry& _channels;
    QWidget& _view;
};

// Hands out the registrar each native plugin registers with, by the plugin's name.
class PluginRegistry {
public:
    virtual PluginRegistrar* registrarForPlugin(const std::string& pluginName) = 0;

protected:
    ~PluginRegistry() = default;
};

}  // namespace kestro::engine
