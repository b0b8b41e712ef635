#include "host/linux/host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

#include "host/common/native_plugins.h"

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

void HostWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    ReleaseContent();
    if (quitWhenClosed) {
        QCoreApplication::quit();
    }
}

}  // namespace kestro::host
