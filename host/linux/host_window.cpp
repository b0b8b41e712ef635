#include "host/linux/host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

#include "plugins/active_window/active_window_plugin.h"
#include "plugins/alert_dialog/alert_dialog_plugin.h"
#include "plugins/url_opener/url_opener_plugin.h"

namespace kestro::host {

HostWindow::HostWindow(engine::EngineProject project) : project(std::move(project)) {}

HostWindow::~HostWindow() {
    ReleaseContent();
}

bool HostWindow::OpenWindow(const QString& title, QPoint origin, QSize size) {
    ReleaseContent();
    setWindowTitle(title);
    move(origin);
    resize(size);
    return CreateContent();
}

bool HostWindow::CreateContent() {
    viewController = std::make_unique<engine::ViewController>(width(), height(), project);
    engine::Engine* engine = viewController->engine();
    if (engine == nullptr || viewController->view() == nullptr) {
        return false;
    }
    RegisterNativePlugins(*engine);
    EmbedChild(viewController->view());
    engine->setNextFrameCallback([this] { Reveal(); });
    viewController->forceRedraw();
    return true;
}

void HostWindow::ReleaseContent() {
    viewController.reset();
}

void HostWindow::EmbedChild(QWidget* child) {
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(child);
    child->setFocus();
}

bool HostWindow::Reveal() {
    showNormal();
    return isVisible();
}

void HostWindow::RegisterNativePlugins(engine::Engine& engine) {
    struct Plugin {
        const char* registrarName;
        void (*registerWith)(engine::PluginRegistrar*);
    };
    static constexpr Plugin kPlugins[] = {
        {"ActiveWindowProviderPlugin", kestro_active_window_plugin_register},
        {"AlertDialogPlugin", kestro_alert_dialog_plugin_register},
        {"UrlOpenerPlugin", kestro_url_opener_plugin_register},
    };
    for (const Plugin& plugin : kPlugins) {
        plugin.registerWith(engine.registrarForPlugin(plugin.registrarName));
    }
}

void HostWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    ReleaseContent();
    if (quitWhenClosed) {
        QCoreApplication::quit();
    }
}

}  // namespace kestro::host
